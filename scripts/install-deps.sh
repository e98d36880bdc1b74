#!/usr/bin/env bash
# Installs the Debian packages that building, testing or benchmarking Brondavi needs,
# on any Debian release that has them: Debian 12 (bookworm), 13 (trixie), 14
# (forky, testing) and later.
# Usage: [GTK=2|3] scripts/install-deps.sh build|test|bench|package|all
#        scripts/install-deps.sh gtk   (prints the GTK that `make run` builds on here)
# GTK says which toolkit the game is built on: 2 (the default) or 3.
# Only what is missing is installed; with everything present nothing runs apt-get.
# Every name is looked up before anything is installed: where the release lacks
# one, it is named with the release, and nothing is installed.
set -euo pipefail

. /etc/os-release
release=${PRETTY_NAME:-"${NAME:-this system} ${VERSION_ID:-} (${VERSION_CODENAME:-})"}
command -v dpkg-query >/dev/null && command -v apt-get >/dev/null ||
  { echo "$0: $release has no dpkg and apt; Brondavi's packages are Debian's" >&2; exit 1; }

gtk=${GTK:-2}
case "$gtk" in
  2|3) ;;
  *) echo "$0: GTK is $gtk: the game builds on GTK 2 or GTK 3" >&2; exit 2 ;;
esac
# What each toolkit adds: its development files; for the tests, GTK 2's accessibility module, its theme
# engines and the input method's GTK module of that toolkit.
gtk2_build=(libgtk2.0-dev)
gtk3_build=(libgtk-3-dev)
gtk2_test=(libgail-common gtk2-engines ibus-gtk)
gtk3_test=(ibus-gtk3)
gtk_build_var="gtk${gtk}_build[@]"
gtk_test_var="gtk${gtk}_test[@]"

# Both ask Xinerama for the monitors where RandR has only one.
build=(cmake g++ make pkg-config libglib2.0-dev-bin libx11-dev libxinerama-dev "${!gtk_build_var}")
# KWin draws its title bars, close button and all, with its Breeze decoration,
# which it only recommends.
# The Wayland tests run sway headless, with a keyboard and a pointer of their
# own made through the Wayland and XKB client libraries, read its tree with
# json-glib, and check the harness with a small GTK 3 client.
# The screen-reader scenario gives its Orca a /proc of its own with mount,
# which is not essential and so missing from a minimal root. The fonts are the
# ones the tests see, and only those (tests/fonts.conf).
# libFuzzer and the sanitizers' runtime for clang come in a package named after
# clang's major version (libclang-rt-N-dev), which `clang` only recommends; it
# is added below, once the release's clang is known.
test=(libgtest-dev libgmock-dev xvfb xauth x11-xkb-utils xkb-data
      libxtst-dev dbus dbus-x11 at-spi2-core libatk-adaptor libgail-common
      libatspi2.0-dev strace valgrind
      desktop-file-utils appstream lintian man-db groff-base dpkg-dev file
      clang
      fonts-dejavu-core fonts-dejavu-extra fonts-urw-base35
      openbox gnome-themes-extra libxrender-dev
      orca ibus xsettingsd metacity kwin-x11 kwin-style-breeze
      xserver-xephyr x11-xserver-utils
      mount
      sway libwayland-dev libxkbcommon-dev libjson-glib-dev libgtk-3-dev)
bench=(libbenchmark-dev valgrind xvfb xauth libxtst-dev fontconfig)
# CPack's Debian generator finds the executable with file and its dependencies with dpkg-shlibdeps.
package=(dpkg-dev file)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The toolkit that `make run` builds on when none is asked for: GTK 2 where
# its development files are installed or can be, else GTK 3.
if [ "${1:-}" = gtk ]; then
  candidate=$(apt-cache policy libgtk2.0-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if installed libgtk2.0-dev || { [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; }; then echo 2; else echo 3; fi
  exit 0
fi

wanted=()
case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test)  wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${test[@]}" "${bench[@]}") ;;
  package) wanted=("${build[@]}" "${package[@]}") ;;
  all)   wanted=("${build[@]}" "${test[@]}" "${bench[@]}" "${package[@]}") ;;
  *) echo "usage: [GTK=2|3] $0 build|test|bench|package|all|gtk" >&2; exit 2 ;;
esac
wants_clang=0
for p in "${wanted[@]}"; do [ "$p" != clang ] || wants_clang=1; done

# The clang runtime that goes with the release's clang: clang depends on
# clang-N, from the installed package's fields or else from apt's candidate.
clang_runtime() {
  local depends
  if installed clang; then
    depends=$(dpkg-query -W -f='${Depends}' clang)
  else
    depends=$(apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p' | head -n1)
  fi
  local major
  major=$(tr ',' '\n' <<<"$depends" | sed -n 's/^ *clang-\([0-9][0-9]*\)\( .*\)\{0,1\}$/\1/p' | head -n1)
  [ -z "$major" ] || echo "libclang-rt-$major-dev"
}

missing=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
runtime=""
if [ $wants_clang = 1 ] && installed clang; then
  runtime=$(clang_runtime)
  [ -z "$runtime" ] || installed "$runtime" || missing+=("$runtime")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
if [ $wants_clang = 1 ] && ! installed clang; then
  runtime=$(clang_runtime)
  # With no clang to be had, clang itself is named below as missing.
  [ -z "$runtime" ] || installed "$runtime" || missing+=("$runtime")
fi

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
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
