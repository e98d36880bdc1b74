#!/usr/bin/env bash
# The installed manual page renders without a single warning from man and groff,
# and names the project's version.
# Usage: manual_page.sh PREFIX MANDIR VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
need man groff
prefix=$1 mandir=$2 version=$3
page=$prefix/$mandir/man6/brondavi.6.gz

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION KEYS; do
  grep -q "^$section\$" <<<"$text" || fail "the page has no $section section"
done
tail -1 <<<"$text" | grep -q "Brondavi $version" || fail "the footer names no 'Brondavi $version'"
echo "ok: $(echo "$text" | wc -l) lines"
