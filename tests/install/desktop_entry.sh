#!/usr/bin/env bash
# The installed menu entry is valid and starts the installed game with the installed icon.
# Usage: desktop_entry.sh PREFIX BINDIR DATADIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
need desktop-file-validate
prefix=$1 bindir=$2 datadir=$3
entry=$prefix/$datadir/applications/brondavi.desktop

# The one hint allowed: the entry is both a game and an educational program on
# purpose, so a school's menu lists it under both.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry: $report"
others=$(echo "$report" | grep -v '^$' | grep -v 'hint: value "Game;Education;" for key "Categories"' || true)
[ -z "$others" ] || fail "desktop-file-validate reports: $others"

value() { sed -n "s/^$1=//p" "$entry"; }
exec_program=$(value Exec | cut -d' ' -f1)
[ -x "$prefix/$bindir/$exec_program" ] || fail "Exec=$exec_program names no installed program in $bindir"
icon=$(value Icon)
ls "$prefix/$datadir/icons/hicolor/"*/apps/"$icon.png" >/dev/null 2>&1 ||
  fail "Icon=$icon names no icon installed in the hicolor theme"
[ "$(value Name)" = Brondavi ] || fail "Name is '$(value Name)', not Brondavi"
[ -n "$(value Comment)" ] || fail "no English Comment"
[ -n "$(value 'Comment\[it\]')" ] || fail "no Italian Comment[it]"
echo "ok: Exec=$exec_program, Icon=$icon"
