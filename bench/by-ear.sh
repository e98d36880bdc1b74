#!/usr/bin/env bash
# How well a screen reader keeps up with the board: the game at fixed paces
# with Orca beside it on its default settings, and for each pace the share of
# new letters that Orca said within their tick (after the tick, before the
# next), leaving out the new letters that the player's key for a low letter
# took at once with their twin, before anyone could say them. Everything runs on a display, a session bus and an accessibility bus
# of its own; Orca runs in a PID namespace of its own, so that it never meets
# the user's own screen reader.
# Usage: bench/by-ear.sh BUILD_DIR [LETTERS_PER_PACE] [PACE_MS...]
# With BY_EAR_KEEP=DIR, Orca's debug file and the letters are kept in DIR.
set -euo pipefail

build=$(cd "${1:?usage: bench/by-ear.sh BUILD_DIR [LETTERS] [PACE...]}" && pwd)
# Everything runs in a session of its own, as every test does
# (tests/support/private_session.cpp): a fresh home, XDG folders and session
# bus, so that neither the game nor Orca writes into the user's home.
if [ -z "${BRONDAVI_BENCH_SESSION:-}" ]; then
  session=$build/tests/private-session
  [ -x "$session" ] || { echo "by-ear: no $session (build the target private-session)" >&2; exit 1; }
  BRONDAVI_BENCH_SESSION=1 exec "$session" bash "$0" "$@"
fi
letters=${2:-40}
shift $(( $# >= 2 ? 2 : $# ))
paces=("$@")
[ ${#paces[@]} -gt 0 ] || paces=(1500 700 500 300)
inproc=$build/bench/bench-inproc
[ -x "$inproc" ] || { echo "by-ear: no $inproc (configure with -DBRONDAVI_BENCH=ON)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

exec 3>"$work/bus"
dbus-daemon --session --nofork --print-address=3 >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
unset AT_SPI_BUS_ADDRESS
# at-spi2-core's bus launcher up to 2.56 reads the desktop's accessibility
# setting unless it is told --a11y=1; the launcher of 2.62 has no such option
# and refuses to start with it.
launcher_options=(--launch-immediately)
if dpkg --compare-versions "$(pkg-config --modversion atspi-2 2>/dev/null || echo 0)" lt 2.57; then
  launcher_options+=(--a11y=1)
fi
/usr/libexec/at-spi-bus-launcher "${launcher_options[@]}" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done

mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
# The new /proc goes over the old one made private (unshare's --mount-proc
# fails where the root is no mount point, as in a chroot).
ns=(--pid --fork --mount --propagation unchanged --kill-child)
[ "$(id -u)" -eq 0 ] || ns=(--map-root-user "${ns[@]}")
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u LANGUAGE \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime" LC_ALL=C.UTF-8 \
  unshare "${ns[@]}" sh -c 'mount --make-rprivate /proc && mount -t proc proc /proc && exec orca --debug-file "$0"' \
  "$work/orca.log" >"$work/orca.out" 2>&1 &
unshare_pid=$!
pids+=("$unshare_pid")
sleep 8

game() {
  env -u NO_AT_BRIDGE GTK_MODULES=gail:atk-bridge LC_ALL=C.UTF-8 "$inproc" by-ear "$@"
}
for pace in "${paces[@]}"; do
  echo "by-ear: $letters letters at $pace ms" >&2
  game "$pace" "$letters" >"$work/letters-$pace"
  sleep 2
done

# Orca writes its debug file as it ends. Orca 48 acts on SIGTERM only once the
# desktop next does something: a program that joins the accessibility bus.
orca_pid=$(pgrep -P "$unshare_pid" -x orca || true)
[ -n "$orca_pid" ] && kill -TERM "$orca_pid"
for _ in 1 2 3 4 5; do
  kill -0 "$unshare_pid" 2>/dev/null || break
  game 1500 1 >/dev/null 2>&1 || true
done
wait "$unshare_pid" 2>/dev/null || true
[ -s "$work/orca.log" ] || { echo "by-ear: Orca wrote no debug file:" >&2; cat "$work/orca.out" >&2; exit 1; }
if [ -n "${BY_EAR_KEEP:-}" ]; then mkdir -p "$BY_EAR_KEEP" && cp "$work"/orca.* "$work"/letters-* "$BY_EAR_KEEP"/; fi

echo "| pace, ms | new letters | taken at once by the player's key | said within their tick | share of the others | median delay, ms |"
echo "| --- | --- | --- | --- | --- | --- |"
for pace in "${paces[@]}"; do
  awk -F'\t' -v pace="$pace" '
    FNR == NR {
      if (match($0, /^[0-9:.]+ - SPEECH OUTPUT: '\''/)) {
        split(substr($0, 1, 15), t, ":")
        text = substr($0, RLENGTH + 1)
        sub(/'\''[ {].*$/, "", text)
        sub(/\.$/, "", text)
        n++; at[n] = t[1] * 3600 + t[2] * 60 + t[3]; said[n] = text
      }
      next
    }
    $1 == "LETTER" { m++; tick[m] = $2; letter[m] = $3; column[m] = $4 }
    $1 == "TAKEN" {
      for (i = m; i >= 1; i--) if (letter[i] == $2 && column[i] == $3) { taken[i] = 1; gone++; break }
    }
    END {
      hit = 0
      for (i = 1; i <= m; i++) {
        if (taken[i]) continue
        for (j = 1; j <= n; j++)
          if (said[j] == letter[i] && at[j] >= tick[i] && at[j] < tick[i] + pace / 1000) {
            hit++; delay[hit] = (at[j] - tick[i]) * 1000; break
          }
      }
      for (i = 2; i <= hit; i++)
        for (j = i; j > 1 && delay[j - 1] > delay[j]; j--) { d = delay[j]; delay[j] = delay[j - 1]; delay[j - 1] = d }
      median = hit ? delay[int((hit + 1) / 2)] : 0
      printf "| %d | %d | %d | %d | %.0f %% | %.0f |\n", pace, m, gone, hit, (m > gone ? 100 * hit / (m - gone) : 0), median
    }' "$work/orca.log" "$work/letters-$pace"
done
