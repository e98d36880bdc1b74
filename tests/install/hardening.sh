#!/usr/bin/env bash
# Checks that the executable carries the hardening Debian builds every package
# with: position-independent, relocations read-only after start-up and bound at
# once (GNU_RELRO with BIND_NOW), the stack protector, and fortified libc calls
# (their _chk forms imported). Builds without optimisation or with sanitizers
# have no fortified calls (see the top CMakeLists.txt).
# Usage: hardening.sh EXECUTABLE fortified|unfortified
set -euo pipefail
. "$(dirname "$0")/common.sh"
need readelf
exe=$1 kind=$2

header=$(readelf -hW "$exe")
dynamic=$(readelf -dW "$exe")
segments=$(readelf -lW "$exe")
imports=$(readelf --dyn-syms -W "$exe" | awk '$7 == "UND" {print $8}' | sed 's/@.*//')

grep -q 'Type: *DYN' <<<"$header" || fail "not position-independent: $(echo "$header" | grep Type:)"
grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no GNU_RELRO segment: relocations stay writable"
echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
  fail "no BIND_NOW: the relocations are bound lazily, so RELRO is only partial"
grep -qx '__stack_chk_fail' <<<"$imports" || fail "__stack_chk_fail is not imported: no stack protector"
fortified=$(echo "$imports" | grep -E '^__.*_chk$' | grep -vx '__stack_chk_fail' || true)
if [ "$kind" = fortified ]; then
  [ -n "$fortified" ] || fail "no fortified libc call (__*_chk) is imported"
  echo "fortified: $(echo $fortified)"
fi
echo "ok: PIE, GNU_RELRO with BIND_NOW, stack protector${fortified:+, fortified calls}"
