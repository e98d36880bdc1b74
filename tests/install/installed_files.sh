#!/usr/bin/env bash
# The prefix holds exactly the game's files, with the icons at their sizes and an
# executable that does not point back into the build tree.
# Usage: installed_files.sh PREFIX BINDIR DATADIR MANDIR METAINFO_ID
set -euo pipefail
. "$(dirname "$0")/common.sh"
need file readelf
prefix=$1 bindir=$2 datadir=$3 mandir=$4 id=$5

expected=$(expected_files "$bindir" "$datadir" "$mandir" "$id" | sort)
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  diff -u <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2 || true
  fail "the installed files (+) differ from the expected list (-)"
fi

game=$prefix/$bindir/brondavi
[ -x "$game" ] || fail "$game is not executable"
[[ $(file -b "$game") == ELF* ]] || fail "$game is not an ELF executable: $(file -b "$game")"
if readelf -d "$game" | grep -E 'RPATH|RUNPATH'; then
  fail "$game keeps a library path from the build"
fi

for size in 16 32 48 64 128 256; do
  icon=$prefix/$datadir/icons/hicolor/${size}x${size}/apps/brondavi.png
  kind=$(file -b "$icon")
  case "$kind" in
    "PNG image data, $size x $size,"*) ;;
    *) fail "$icon should be a $size x $size PNG, is: $kind" ;;
  esac
done
echo "ok: $(echo "$expected" | wc -l) files, icons at their sizes"
