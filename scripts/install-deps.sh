#!/usr/bin/env bash
# Installs the Debian packages that building, testing or benchmarking Brondavi needs,
# on Debian 12 (bookworm) and Debian 13 (trixie).
# Usage: scripts/install-deps.sh build|test|bench|package|all
# Only what is missing is installed; with everything present nothing runs apt-get.
set -euo pipefail

# The few names that differ between the releases. libFuzzer and the sanitizers'
# runtime for clang come in a package named after clang's major version, which
# `clang` only recommends, and each release has its own default clang.
. /etc/os-release
release="Debian ${VERSION_ID:-?} (${VERSION_CODENAME:-unknown})"
case "${ID:-}:${VERSION_ID:-}" in
  debian:12) clang_rt=libclang-rt-14-dev ;;
  debian:13) clang_rt=libclang-rt-19-dev ;;
  *) echo "$0: $release is not a release Brondavi knows; it supports Debian 12 and Debian 13" >&2
     exit 1 ;;
esac

build=(cmake g++ make pkg-config libgtk2.0-dev libglib2.0-dev-bin libx11-dev)
# KWin draws its title bars, close button and all, with its Breeze decoration,
# which it only recommends.
# The screen-reader scenario gives its Orca a /proc of its own with mount,
# which is not essential and so missing from a minimal root. The fonts are the
# ones the tests see, and only those (tests/fonts.conf).
test=(libgtest-dev libgmock-dev xvfb xauth x11-xkb-utils xkb-data
      libxtst-dev dbus dbus-x11 at-spi2-core libatk-adaptor libgail-common
      libatspi2.0-dev strace valgrind
      desktop-file-utils appstream lintian man-db groff-base dpkg-dev file
      clang "$clang_rt"
      fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
      openbox gnome-themes-extra gtk2-engines libxrender-dev
      orca ibus ibus-gtk xsettingsd metacity kwin-x11 kwin-style-breeze
      xserver-xephyr x11-xserver-utils
      mount)
bench=(libbenchmark-dev valgrind xvfb xauth libxtst-dev fontconfig)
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

# apt stops at the first name it cannot find and installs nothing, so every name
# is looked up first, and all that the release lacks are named at once.
unknown=()
for p in "${missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    unknown+=("$p")
  fi
done
if [ ${#unknown[@]} -gt 0 ]; then
  echo "$0: apt finds no package ${unknown[*]} on $release" >&2
  echo "(check the sources in /etc/apt/sources.list and /etc/apt/sources.list.d/; nothing was installed)" >&2
  exit 1
fi
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
