#!/usr/bin/env bash
# Builds the Debian package twice with `make package`, from two clones of the
# commit checked out, in folders of different names and at different times, and
# checks that the two .deb files are the same, byte for byte.
# Usage: reproducible_package.sh SOURCE_DIR WORK_DIR [GTK]
# GTK (2, the default, or 3) is the build whose package is made.
set -euo pipefail
. "$(dirname "$0")/common.sh"
need git make dpkg-deb cmp
src=$1 work=$2 gtk=${3:-2}
if [ "$gtk" = 2 ]; then built=build-package package=brondavi; else built=build-package-gtk$gtk package=brondavi-gtk$gtk; fi

if ! git -C "$src" rev-parse --verify -q HEAD >/dev/null; then
  echo "SKIP: $src is not a git checkout, so there is no commit to build twice"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
debs=()
for copy in first "second build, elsewhere"; do
  dir="$work/$copy/brondavi"
  git clone -q "$src" "$dir"
  # The clock moves on between the two builds, whatever the machine's speed.
  sleep 2
  make -C "$dir" package GTK="$gtk" >"$dir.log" 2>&1 || { tail -30 "$dir.log" >&2; fail "make package failed in $dir"; }
  debs+=("$(ls "$dir/$built/${package}_"*.deb)")
done
echo "built: ${debs[0]}"
echo "       ${debs[1]}"
if ! cmp "${debs[0]}" "${debs[1]}"; then
  for deb in "${debs[@]}"; do
    echo "--- $deb" >&2
    ar tv "$deb" >&2
    dpkg-deb -c "$deb" >&2
    dpkg-deb -x "$deb" "$deb.root"
  done
  (cd "${debs[0]}.root" && find . -type f -exec md5sum {} +) | sort -k2 >"$work/first.md5"
  (cd "${debs[1]}.root" && find . -type f -exec md5sum {} +) | sort -k2 >"$work/second.md5"
  diff "$work/first.md5" "$work/second.md5" >&2 || true
  fail "the two packages differ"
fi
echo "ok: both builds give the same package ($(sha256sum <"${debs[0]}" | cut -c1-16)...)"
