#!/usr/bin/env bash
# Installs the Debian packages that building, testing or benchmarking Brondavi needs.
# Usage: scripts/install-deps.sh build|test|bench|package|all
# Only what is missing is installed; with everything present nothing runs apt-get.
set -euo pipefail

build=(cmake g++ make pkg-config libgtk2.0-dev libglib2.0-dev-bin libx11-dev)
test=(libgtest-dev libgmock-dev xvfb xauth x11-xkb-utils xkb-data
      libxtst-dev dbus dbus-x11 at-spi2-core libatk-adaptor libgail-common
      libatspi2.0-dev strace valgrind
      desktop-file-utils appstream lintian man-db groff-base dpkg-dev file
      clang libclang-rt-14-dev
      openbox gnome-themes-extra gtk2-engines libxrender-dev
      orca ibus ibus-gtk xsettingsd)
bench=(libbenchmark-dev valgrind xvfb xauth libxtst-dev)
# CPack's Debian generator finds the executable with file and its dependencies with dpkg-shlibdeps.
package=(dpkg-dev file)

wanted=()
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test)  wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
  package) wanted=("${build[@]}" "${package[@]}") ;;
  all)   wanted=("${build[@]}" "${test[@]}" "${bench[@]}" "${package[@]}") ;;
  *) echo "usage: $0 build|test|bench|package|all" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
