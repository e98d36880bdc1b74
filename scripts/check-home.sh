#!/usr/bin/env bash
# Runs a command (`make test`, say) with HOME set to a fresh, empty folder, and
# fails if the command leaves anything there, naming every path. What appears
# meanwhile in the real home of the user running it (the one in the password
# database, which some programs use whatever HOME says) is listed too, but
# does not fail the run: the user's own programs write there all the time.
# Usage: scripts/check-home.sh COMMAND [ARGS...]
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

sentinel=$(mktemp -d "${TMPDIR:-/tmp}/brondavi-home-XXXXXX")
real=$(getent passwd "$(id -u)" | cut -d: -f6)
trap 'rm -rf "$sentinel" "$sentinel.before" "$sentinel.real"' EXIT

# The paths below a folder, but for those below the folders given after it
# (the working tree, whose build folders the command writes, and the
# temporary folder).
paths() {
  local top=$1
  shift
  local prune=()
  for skip in "$@"; do prune+=(-path "$skip" -prune -o); done
  find "$top" -xdev "${prune[@]}" -print 2>/dev/null | sort
}
tree=$(pwd -P)
temporary=$(cd "${TMPDIR:-/tmp}" && pwd -P)
checks_real=false
if [ -n "$real" ] && [ -d "$real" ] && [ "$(cd "$real" && pwd -P)" != "$sentinel" ]; then
  checks_real=true
  paths "$real" "$tree" "$temporary" >"$sentinel.real"
fi
paths "$sentinel" >"$sentinel.before"

HOME=$sentinel "$@"
status=$?

new=$(paths "$sentinel" | comm -13 "$sentinel.before" -)
if [ -n "$new" ]; then
  echo "check-home: '$*' left these in the home ($sentinel stood for it):" >&2
  sed 's/^/  /' <<<"$new" >&2
  [ $status -eq 0 ] && status=1
fi
if $checks_real; then
  meanwhile=$(paths "$real" "$tree" "$temporary" | comm -13 "$sentinel.real" -)
  if [ -n "$meanwhile" ]; then
    echo "check-home: note: these appeared meanwhile in the real home ($real), which the command was not given; another program may have made them:" >&2
    sed 's/^/  /' <<<"$meanwhile" >&2
  fi
fi
[ $status -eq 0 ] && echo "check-home: '$*' left nothing in the home"
exit $status
