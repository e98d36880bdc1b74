#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix, for the tests that check what is installed.
# Usage: install_prefix.sh CMAKE BUILD_DIR PREFIX
set -euo pipefail
cmake=$1 build=$2 prefix=$3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix"
