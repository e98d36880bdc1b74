#!/usr/bin/env bash
# Runs every bench program on a private Xvfb display and prints one table,
# Brondavi beside the bare reference window on the same GTK; the table also
# goes to bench/RESULTS.md with the commit it was measured on, in the part of
# the file for that build's GTK, leaving the other build's part as it was.
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The whole bench runs in a session of its own, as every test does
# (tests/support/private_session.cpp): a fresh home, XDG folders and session
# bus, so that nothing the programs start writes into the user's home.
if [ -z "${BRONDAVI_BENCH_SESSION:-}" ]; then
  session=$build/tests/private-session
  [ -x "$session" ] || { echo "bench: no $session (build the target private-session)" >&2; exit 1; }
  BRONDAVI_BENCH_SESSION=1 exec "$session" bash "$0" "$@"
fi
bin=$build/bench
gtk=$(sed -n 's/^BRONDAVI_GTK:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
gtk=${gtk:-2}
# GTK 2 takes the accessibility bridge as a module, GTK 3 has it built in.
if [ "$gtk" = 2 ]; then accessible_modules=gail:atk-bridge; else accessible_modules=; fi
program=$build/src/brondavi
reference=$bin/bench-reference
work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
atspi_pid=""

cleanup() {
  for pid in $atspi_pid $bus_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Our own display: Xvfb picks a free number and writes it on fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The same plain environment for both programs: no desktop theme, no accessibility bridge.
unset GTK_MODULES
export GTK2_RC_FILES=/dev/null NO_AT_BRIDGE=1

step() { echo "bench: $*" >&2; }
# Start-up is measured with the fonts that fontconfig shows here (FONTCONFIG_FILE
# if it is set), and again with the test suite's own few faces alone: every
# font size the game tries is a match over every installed face.
suite_fonts=$(cd "$here/../tests" && pwd)/fonts.conf
faces=$(fc-list | wc -l)
suite_faces=$(FONTCONFIG_FILE=$suite_fonts fc-list | wc -l)
# "ROW\tstart-up, ... ms, accessibility on" with the font setting after "ms".
font_setting() { sed "s|^\(ROW\tstart-up, exec → first frame drawn, ms\)|\1, $1|"; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=$work/rows
: >"$rows"
# For each target missed, what keeps the figure where it is, with its figures.
floors=$work/floors
: >"$floors"

step "start-up and memory after start-up (50 rounds)"
failed() { printf 'ROW\t%s\tFAILED (see above)\t—\t—\t—\tMISSED\n' "$1" >>"$rows"; }
"$bin/bench-xdriver" startup 50 "$program" "$reference" >"$work/startup" || failed "start-up and memory"
grep '^ROW' "$work/startup" | font_setting "$faces font faces" >>"$rows" || true
grep '^FLOOR' "$work/startup" | cut -f2 >>"$floors" || true
ref_hwm=$(awk -F'\t' '$1=="REF_HWM_KIB"{print $2}' "$work/startup")
own_hwm=$(awk -F'\t' '$1=="BRONDAVI_HWM_KIB"{print $2}' "$work/startup")
own_runtime=$(awk -F'\t' '$1=="BRONDAVI_RUNTIME_KIB"{print $2}' "$work/startup")

step "memory after start-up, mapping by mapping"
# Each program once more, its memory map 3 s after it started (the game's icon
# is set by then), resident and private KiB summed by what is mapped.
smaps_of() {  # OUT PROGRAM
  "$2" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  cat "/proc/$pid/smaps" >"$1" 2>/dev/null || : >"$1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
smaps_of "$work/smaps-game" "$program"
smaps_of "$work/smaps-reference" "$reference"
# "name game_rss ref_rss game_private ref_private" for every mapping that differs, largest excess first.
by_mapping() {
  awk '
    FNR == 1 { who = (FILENAME == ARGV[1]) ? 1 : 2 }
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; if (name == "") name = "[anonymous]"
      else if (name ~ /^\/SYSV/) name = "[SysV-shm]"
      else if (name == ARGV[1] || name ~ /\/brondavi$/) name = "brondavi"
      else { n = split(name, part, "/"); name = part[n]; sub(/\.so.*/, "", name) }
      names[name] = 1; next }
    $1 == "Rss:" { rss[name, who] += $2 }
    $1 == "Private_Clean:" || $1 == "Private_Dirty:" { priv[name, who] += $2 }
    END { for (n in names) if (rss[n, 1] != rss[n, 2] || priv[n, 1] != priv[n, 2])
            printf "%s %d %d %d %d\n", n, rss[n, 1], rss[n, 2], priv[n, 1], priv[n, 2] }' "$1" "$2" | sort -k2,2nr
}
by_mapping "$work/smaps-game" "$work/smaps-reference" >"$work/mappings"
# "name +KiB" for the ten largest excesses of one column (2: resident, 4: private).
excess() { awk -v c="$1" '{ d = $c - $(c + 1); if (d != 0) print d, $1 }' "$work/mappings" | sort -k1,1nr |
  awk 'NR <= 10 { printf "%s%s %+d", (NR > 1 ? ", " : ""), $2, $1 }'; }
bundle_kib=$(size -A "$program" 2>/dev/null | awk '$1 ~ /gresource/ { printf "%d", $2 / 1024 }')
# The mapping-by-mapping lines explain every memory target missed, after
# start-up or after the ticks; they are written once, with the first.
mappings_written=""
mapping_floors() {
  [ -n "$mappings_written" ] && return
  mappings_written=1
  echo "- Resident memory after start-up, mapping by mapping, the game against the reference, KiB (the ten largest differences): $(excess 2). The game's own file holds its resource bundle, ${bundle_kib:-?} KiB; libstdc++ and libgcc_s are the C++ runtime." >>"$floors"
  echo "- Private memory after start-up, mapping by mapping, KiB (the ten largest differences): $(excess 4)." >>"$floors"
}
if grep -E $'^ROW\t(peak RSS \\(VmHWM\\) after start-up|private memory)' "$rows" | grep -q 'MISSED$'; then
  mapping_floors
fi

step "start-up with accessibility on (50 rounds)"
# Both programs load gail and the AT-SPI bridge, and find a session bus of
# their own with the accessibility bus on it, as on a desktop with a screen reader.
exec 3>"$work/bus"
dbus-daemon --session --nofork --print-address=3 >/dev/null 2>&1 &
bus_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
bus=$(head -n1 "$work/bus")
# at-spi2-core's bus launcher up to 2.56 reads the desktop's accessibility
# setting unless it is told --a11y=1; the launcher of 2.62 has no such option
# and refuses to start with it.
launcher_options=(--launch-immediately)
if dpkg --compare-versions "$(pkg-config --modversion atspi-2 2>/dev/null || echo 0)" lt 2.57; then
  launcher_options+=(--a11y=1)
fi
DBUS_SESSION_BUS_ADDRESS=$bus /usr/libexec/at-spi-bus-launcher "${launcher_options[@]}" >/dev/null 2>&1 &
atspi_pid=$!
for _ in $(seq 100); do
  DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
env -u NO_AT_BRIDGE GTK_MODULES=$accessible_modules DBUS_SESSION_BUS_ADDRESS="$bus" \
  "$bin/bench-xdriver" startup 50 "$program" "$reference" accessible >"$work/startup-a11y" ||
  failed "start-up, accessibility on"
grep '^ROW' "$work/startup-a11y" | font_setting "$faces font faces" >>"$rows" || true

step "start-up with the test suite's fonts alone, accessibility off and on (50 rounds each)"
FONTCONFIG_FILE=$suite_fonts "$bin/bench-xdriver" startup 50 "$program" "$reference" >"$work/startup-suite" ||
  failed "start-up, $suite_faces font faces"
grep '^ROW.start-up' "$work/startup-suite" | font_setting "$suite_faces font faces (tests/fonts.conf)" >>"$rows" || true
env -u NO_AT_BRIDGE GTK_MODULES=$accessible_modules DBUS_SESSION_BUS_ADDRESS="$bus" FONTCONFIG_FILE="$suite_fonts" \
  "$bin/bench-xdriver" startup 50 "$program" "$reference" accessible >"$work/startup-suite-a11y" ||
  failed "start-up, accessibility on, $suite_faces font faces"
grep '^ROW' "$work/startup-suite-a11y" | font_setting "$suite_faces font faces (tests/fonts.conf)" >>"$rows" || true
kill "$atspi_pid" "$bus_pid" 2>/dev/null || true
wait "$atspi_pid" "$bus_pid" 2>/dev/null || true
atspi_pid="" bus_pid=""

step "where start-up goes: milliseconds (7 runs each) and callgrind's instructions"
# Each program's steps (bench/phases.h): milliseconds as medians of 7 runs,
# instructions of the main thread from one run under callgrind, a dump per step.
for _ in 1 2 3 4 5 6 7; do
  "$bin/bench-xdriver" timed "$bin/bench-inproc" phases || true
done | grep '^PHASES' >"$work/phases-brondavi" || true
for _ in 1 2 3 4 5 6 7; do
  "$bin/bench-xdriver" timed "$reference" phases || true
done | grep '^PHASES' >"$work/phases-reference" || true
for who in brondavi reference; do
  mkdir -p "$work/cg-$who"
  if [ "$who" = brondavi ]; then target=("$bin/bench-inproc" phases); else target=("$reference" phases); fi
  (cd "$work/cg-$who" && valgrind --tool=callgrind --separate-threads=yes \
    --callgrind-out-file="$work/cg-$who/out" "${target[@]}" >/dev/null 2>"$work/cg-$who.log") ||
    cat "$work/cg-$who.log" >&2
  # The main thread's dump of each step, by the name of the step.
  for f in "$work/cg-$who"/out.*-01; do
    [ -e "$f" ] || continue
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    printf '%s\t%s\t%s\n' "${f##*out.}" "$name" "$(awk '/^(summary|totals):/ {print $2; exit}' "$f")"
  done | sort -n >"$work/cg-$who.steps"
done
# "name ms (M instructions)" for each step, and the total up to the first frame.
steps() {
  awk -F'\t' -v cg="$2" '
    BEGIN { while ((getline line < cg) > 0) { split(line, f, "\t"); ir[f[2]] = f[3] } }
    { for (i = 2; i <= NF; i++) { eq = index($i, "="); name = substr($i, 1, eq - 1)
        if (NR == 1) order[i - 1] = name; v[name, NR] = substr($i, eq + 1) }
      n = NR; k = NF - 1 }
    function med(name,   i, j, t, a, m) {
      m = 0; for (i = 1; i <= n; i++) if (v[name, i] >= 0) a[++m] = v[name, i]
      if (m == 0) return "?"
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return sprintf("%.1f", (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2)
    }
    END {
      out = ""
      for (i = 1; i <= k; i++) {
        name = order[i]
        out = out (i > 1 ? "; " : "") name " " med(name) " ms (" (name in ir ? sprintf("%.2f M", ir[name] / 1e6) : "?") ")"
      }
      print out
    }' "$1"
}
total() {  # instructions up to the end of the step "expose → frame drawn"
  awk -F'\t' '{ sum += $3 } $2 == "expose → frame drawn" { print sum; found = 1; exit } END { if (!found) print "?" }' "$1"
}
# The game itself, as it is installed: bench-inproc's steps carry the bench's
# own code and libraries. Its first frame is over when it hands its icon over,
# the first thing it does after that frame; a dump before main splits off the
# loader's share. The reference window linked with the C++ runtime as the game
# links it (bench-reference-runtime) shows what loading the runtime costs.
summary() { awk '/^(summary|totals):/ {print $2; exit}' "$1" 2>/dev/null; }
# The game runs on its real clock here: under callgrind its start-up can take
# longer than the 1.5 s to the first letter, and a run where the clock ticked
# before the icon was handed over is measured again.
mkdir -p "$work/cg-runtime"
for _ in 1 2 3 4 5; do
  rm -rf "$work/cg-game"
  mkdir -p "$work/cg-game"
  (cd "$work/cg-game" && exec valgrind --tool=callgrind --separate-threads=yes --dump-before=main \
    --dump-before='forms::Application::applyIcon*' --dump-before='TForm1::Timer1Timer*' \
    --callgrind-out-file="$work/cg-game/out" "$program" >/dev/null 2>"$work/cg-game.log") &
  game_cg=$!
  for _ in $(seq 600); do [ -s "$work/cg-game/out.2-01" ] && break; kill -0 "$game_cg" 2>/dev/null || break; sleep 0.1; done
  kill "$game_cg" 2>/dev/null || true
  wait "$game_cg" 2>/dev/null || true
  grep -q '^desc: Trigger: --dump-before=forms::Application::applyIcon' "$work/cg-game/out.2-01" 2>/dev/null && break
  rm -f "$work/cg-game/out.2-01"
done
(cd "$work/cg-runtime" && valgrind --tool=callgrind --separate-threads=yes --dump-before=main \
  --callgrind-out-file="$work/cg-runtime/out" "$bin/bench-reference-runtime" phases >/dev/null 2>"$work/cg-runtime.log") || true
game_main=$(summary "$work/cg-game/out.1-01"); game_rest=$(summary "$work/cg-game/out.2-01")
runtime_main=$(summary "$work/cg-runtime/out.1-01")
ref_main=$(awk -F'\t' '$2 == "exec → main" { print $3 }' "$work/cg-reference.steps")  # the reference's first step
# fontconfig's substitution, done once for each font description new to Pango
fc_cost() {
  { callgrind_annotate --inclusive=yes "$1" 2>/dev/null || true; } |
    awk '/:FcConfigSubstitute \[/ && !done { gsub(",", "", $1); print $1; done = 1 }'
}
game_fc=$(fc_cost "$work/cg-game/out.2-01"); ref_fc=0
for f in "$work/cg-reference"/out.*-01; do
  [ -e "$f" ] && ref_fc=$((ref_fc + $(fc_cost "$f" | grep . || echo 0)))
done
ref_ir=$(total "$work/cg-reference.steps")
own_ir=?
if [ -n "$game_main" ] && [ -n "$game_rest" ]; then own_ir=$((game_main + game_rest)); fi
if [ "$own_ir" != "?" ] && [ "$ref_ir" != "?" ]; then
  awk -v a="$own_ir" -v b="$ref_ir" 'BEGIN {
    printf "ROW\tinstructions (callgrind), main thread, exec → first frame drawn (the game: until it hands its icon over, right after that frame)\t%.2f M\t%.2f M\t%.2f×\t(compare between versions)\t—\n",
      a / 1e6, b / 1e6, a / b }' >>"$rows"
  awk -v gm="$game_main" -v rm="${runtime_main:-0}" -v fm="${ref_main:-0}" -v gr="$game_rest" -v rr="$((ref_ir - ${ref_main:-0}))" \
    -v gf="${game_fc:-0}" -v rf="${ref_fc:-0}" 'BEGIN {
    printf "ROW\t  exec → main: the game; the reference with the C++ runtime linked as the game links it; the reference. After main: fontconfig'"'"'s substitutions (one for each font description new to Pango)\t%.2f M; after main %.2f M, of which fontconfig %.2f M\t%.2f M (with the runtime); %.2f M; after main %.2f M, of which fontconfig %.2f M\t—\t—\t—\n",
      gm / 1e6, gr / 1e6, gf / 1e6, rm / 1e6, fm / 1e6, rr / 1e6, rf / 1e6 }' >>"$rows"
else
  failed "instructions, exec → first frame drawn"
fi
printf 'ROW\t  start-up steps in process, brondavi: median ms of 7 (main-thread instructions)\t%s\t—\t—\t—\t—\n' \
  "$(steps "$work/phases-brondavi" "$work/cg-brondavi.steps")" >>"$rows"
# The step before main is the loader's: mapping and relocating the libraries,
# where the game's only extra is the C++ runtime.
first_ms() { awk -F'\t' '{ split($2, f, "="); if (f[2] >= 0) v[++n] = f[2] }
  END { if (!n) { print "?"; exit } for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }' "$1"; }
runtime_ms=$(awk -v a="$(first_ms "$work/phases-brondavi")" -v b="$(first_ms "$work/phases-reference")" \
  'BEGIN { if (a == "?" || b == "?") print "?"; else printf "%.1f", a - b }')
mega() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print "?"; else printf "%.2f", (a - b) / 1e6 }'; }
runtime_ir=$(mega "$runtime_main" "$ref_main"); own_loading_ir=$(mega "$game_main" "$runtime_main")
loader="from exec to main, where the loader maps and relocates the libraries, the game takes $(mega "$game_main" "$ref_main") M instructions and $runtime_ms ms more than the reference: the same window linked with the C++ runtime takes $runtime_ir M more, the runtime's own loading, and the game's own loading $own_loading_ir M"
if grep -q $'^ROW\tstart-up, exec → first frame drawn, ms (' "$rows" && grep $'^ROW\tstart-up, exec' "$rows" | grep -q 'MISSED$'; then
  echo "- Start-up: $loader. After main the game takes $(mega "$game_rest" "$((ref_ir - ${ref_main:-0}))") M instructions more than the reference, of which fontconfig's substitutions $(mega "${game_fc:-0}" "${ref_fc:-0}") M; the rest of the gap is the game's own work before its first frame, step by step in the rows above." >>"$floors"
fi
printf 'ROW\t  start-up steps, reference\t—\t%s\t—\t—\t—\n' \
  "$(steps "$work/phases-reference" "$work/cg-reference.steps")" >>"$rows"

step "idle wake-ups: paused, running, after a loss (about 45 s)"
"$bin/bench-xdriver" idle "$program" "$reference" >"$work/idle" || failed "idle wake-ups"
grep '^ROW' "$work/idle" >>"$rows" || true

step "handler cost (Google Benchmark, 5 repetitions)"
"$bin/bench-handlers" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_out="$work/handlers.csv" --benchmark_out_format=csv >"$work/handlers.log" 2>&1 ||
  { cat "$work/handlers.log" >&2; touch "$work/handlers.csv"; }
awk -F',' '
  { gsub(/"/, "", $1) }
  $1 ~ /_median$/ { name = $1; sub(/_median$/, "", name); med[name] = $3; cpu[name] = $4 }
  $1 ~ /_stddev$/ { name = $1; sub(/_stddev$/, "", name); sd[name] = $3 }
  END {
    split("BM_Timer1TimerWithRepaint BM_Timer1TimerHandlerOnly BM_FormKeyDownHit BM_FormKeyDownHitWithRepaint BM_FormKeyDownMiss", order, " ")
    label["BM_Timer1TimerWithRepaint"] = "handler cost: tick (Timer1Timer) with the board'"'"'s repaint, µs"
    label["BM_Timer1TimerHandlerOnly"] = "  tick, Timer1Timer alone, µs"
    label["BM_FormKeyDownHit"] = "handler cost: key press that hits (dispatch, FormKeyDown ×2), µs"
    label["BM_FormKeyDownHitWithRepaint"] = "  key press that hits, with the repaint, µs"
    label["BM_FormKeyDownMiss"] = "  key press that misses, µs"
    limit["BM_Timer1TimerWithRepaint"] = 200; limit["BM_FormKeyDownHit"] = 50
    for (i = 1; i <= 5; i++) {
      n = order[i]
      if (!(n in med)) { printf "ROW\t%s\tnot measured\t—\t—\t—\tMISSED\n", label[n]; continue }
      target = "—"; verdict = "—"
      if (n in limit) {
        target = (limit[n] == 200 ? "≤ 200 µs" : "≤ 50 µs")
        verdict = (med[n] <= limit[n] ? "met" : (cpu[n] <= limit[n] ? "met on CPU time, MISSED on wall time" : "MISSED"))
      }
      printf "ROW\t%s\twall %.1f ± %.1f, CPU %.1f (median ± sd of 5 reps)\t—\t—\t%s\t%s\n", label[n], med[n], sd[n], cpu[n], target, verdict
    }
  }' "$work/handlers.csv" >>"$rows"

step "instruction counts under callgrind (about a minute)"
(cd "$work" && valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
  --callgrind-out-file="$work/cg.out" "$bin/bench-inproc" callgrind >"$work/cg.log" 2>&1) || true
count() {  # the events of the dump made at client request $1
  local f
  for f in "$work"/cg.out.*; do
    if grep -q "^desc: Trigger: Client Request: $1\$" "$f"; then
      awk '/^(summary|totals):/ {print $2; exit}' "$f"
      return
    fi
  done
  echo "?"
}
th=$(count tick-handler); tr=$(count tick-repaint); kd=$(count key-dispatch); kr=$(count key-repaint)
sum() { if [ "$1" = "?" ] || [ "$2" = "?" ]; then echo "?"; else echo $(($1 + $2)); fi; }
printf 'ROW\tinstructions (callgrind): one tick = handler + repaint\t%s = %s + %s\t—\t—\t(compare between versions)\t—\n' \
  "$(sum "$th" "$tr")" "$th" "$tr" >>"$rows"
printf 'ROW\tinstructions (callgrind): one key press = dispatch + repaint\t%s = %s + %s\t—\t—\t(compare between versions)\t—\n' \
  "$(sum "$kd" "$kr")" "$kd" "$kr" >>"$rows"

step "memory over 100000 ticks, manual clock"
"$bin/bench-inproc" soak 100000 >"$work/out" || failed "memory over 100000 ticks"
grep '^ROW' "$work/out" >>"$rows" || true

step "key to screen (100 XTest presses)"
"$bin/bench-inproc" latency 100 >"$work/out" || failed "key to screen"
grep '^ROW' "$work/out" >>"$rows" || true

step "tick accuracy and memory after 1000 real ticks (about 3.5 minutes)"
"$bin/bench-inproc" ticks "$ref_hwm" "$own_hwm" "$own_runtime" >"$work/out" || failed "tick accuracy and memory after ticks"
grep '^ROW' "$work/out" >>"$rows" || true
grep '^FLOOR' "$work/out" | cut -f2 >>"$floors" || true
if grep '^ROW' "$work/out" | grep -E $'^ROW\tpeak RSS' | grep -q 'MISSED$'; then mapping_floors; fi

commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
# The results file itself is no change to what is measured: one build's run leaves it changed for the other's.
if [ -n "$(git -C "$here" status --porcelain -- ../src ../bench ':!RESULTS.md' 2>/dev/null)" ]; then
  commit="$commit (with local changes)"
fi
table=$work/table
{
  echo "| figure | brondavi | reference | ratio | target | verdict |"
  echo "|---|---|---|---|---|---|"
  awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$rows"
} >"$table"

if [ -s "$floors" ]; then
  {
    echo
    echo "Targets missed, and what keeps each figure where it is:"
    echo
    cat "$floors"
  } >>"$table"
fi

echo
cat "$table"
{
  if [ "$gtk" = 2 ]; then echo "# Bench results"; else echo "# Bench results, GTK $gtk build"; fi
  echo
  echo "Measured by \`make bench GTK=$gtk\` on commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'),"
  echo "$(nproc) cores, load average at the start $load_before, at the end $(cut -d' ' -f1-3 /proc/loadavg)."
  if awk -v a="${load_before%% *}" -v b="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN { exit !(a > 1 || b > 1) }'; then
    echo "The machine was under load from other work during this run: the milliseconds are noisy;"
    echo "callgrind's instruction counts and the memory figures are not."
  fi
  echo "Figures are medians with their spread (p25–p75) unless the row says otherwise."
  echo
  cat "$table"
  cat <<'NOTES'

## How each figure is taken

- Everything runs on one private Xvfb display started by bench/run.sh (stopped on exit), with
  GTK2_RC_FILES=/dev/null and NO_AT_BRIDGE=1 for both programs. The reference is bench/reference.cpp,
  built on the same GTK as the game:
  the game window's size and place, a menu bar with two items, four labels in a GtkFixed, nothing else.
- Start-up: bench-xdriver watches the root window for the new toplevel's MapNotify, then reads the
  window's pixels back every 2 ms; the first frame is the last change before the picture holds still
  for 300 ms. A round is one start of each program, the order alternating from round to round; the
  ratio is the median of the 50 rounds' own ratios, so that the machine's drift cancels out. Memory
  after start-up is /proc/PID/status (VmHWM, VmRSS) and /proc/PID/smaps_rollup (Private_Clean +
  Private_Dirty) at that moment. Private pages are the ones no other process maps: a library page
  counts there only while no other program on the machine has it mapped too.
- Fonts: start-up is measured twice, with the font faces that fontconfig shows on the machine
  (FONTCONFIG_FILE where it is set; the row says how many faces), and with only the test suite's
  own (tests/fonts.conf: DejaVu and URW's base 35). Every other figure is taken with the first.
- Accessibility on: the same 50 rounds with NO_AT_BRIDGE unset and, on GTK 2, GTK_MODULES=gail:atk-bridge for
  both programs, on a private session bus (dbus-daemon) with the accessibility bus on it
  (at-spi-bus-launcher), as on a desktop with a screen reader.
- Start-up steps: both programs mark their steps (bench/phases.h): the game through bench-inproc,
  which starts it as src/project1.cpp does, the reference through its own `phases` mode. The first
  step runs from the fork in bench-xdriver; "show" ends when the window is mapped, "expose → frame
  drawn" when the drawing pass that exposed it is over, and "after the frame" (the game's icon) when
  the event loop has nothing left to do. Milliseconds are medians of 7 runs. Instructions are
  callgrind's, from one run of each, for the main thread alone (--separate-threads=yes: Pango loads
  fontconfig's configuration on a thread of its own), with a dump at every step.
- Instructions to the first frame, a figure to compare between versions: for the reference, every step from exec to the frame
  drawn; for the game, the installed program itself (bench-inproc carries the bench's own code and
  libraries) on its real clock, with callgrind's dumps before main and before it hands its icon over,
  the first thing it does once its first frame is drawn; a run where its clock ticked first is taken
  again. bench-reference-runtime, the reference window linked with the C++ runtime, gives what
  loading the runtime costs before main. fontconfig's share is the
  inclusive count of FcConfigSubstitute.
- Memory mapping by mapping: each program once more, /proc/PID/smaps 3 s after it started, resident
  and private KiB summed by what each mapping holds.
- 1000 real ticks at 100 ms: a real game only reaches 100 ms at 140 points and wins at 320, while 1000
  ticks need about 500 letters typed, so no single real game holds 1000 ticks at 100 ms. bench-inproc
  therefore starts the game exactly as src/project1.cpp does, in its own process, on GLib timeouts
  that run every countdown for 100 ms whatever the game asks; a scripted player types, through XTest,
  the letter that has come down to row 13 or lower after each tick, and starts a new game from the
  menu at 300 points. The process's own VmHWM at start-up is shown beside the real program's.
- Tick accuracy: in the same process, the lateness of every tick against the moment its countdown was
  armed (the end of the previous handler) plus the interval: that is, the period error against
  interval + handler time. 1500 ms phases are the game's own clock, 20 ticks each (so p99 is the max).
  "Other core busy" runs a spinning child process meanwhile. The machine is shared, so "idle" means
  the bench adds no load of its own.
- Handler cost: bench-handlers (Google Benchmark) on the manual clock; a tick is Timer1Timer through
  the clock, its repaint gdk_window_process_all_updates; a key press is gtk_main_do_event of a real
  key event, which runs FormKeyDown twice. Wall and CPU time are given; on a loaded machine wall time
  includes waiting for a core. Instruction counts are callgrind's (client requests around exactly one
  tick and one key press after a warm-up).
- Key to screen: bench-inproc, manual clock for the letters; XTestFakeKeyEvent on the game window's
  own X connection, then the event loop until the board's paint count has moved on with the cell
  emptied.
- Wake-ups: voluntary context switches of all threads of the real program (/proc/PID/task/*/status),
  paused with F1 (XTest), during 6 s holding exactly 4 ticks after F2, with the "Hai perso!" box open
  after nobody played, and after that box was answered with Return; each count over 5 s starts 1.5 s
  after the change, once GTK's own short timeouts of that change have run.
NOTES
} >"$work/results.md"
# One file holds both builds' results: the GTK 2 part first, each other
# build's after it under its own heading.
results=$here/RESULTS.md
[ -f "$results" ] || : >"$results"
others=$work/others.md
: >"$others"
if [ "$gtk" = 2 ]; then
  awk '/^# Bench results, GTK [0-9]+ build$/ { keep = 1 } keep' "$results" >"$others"
  { cat "$work/results.md"; [ ! -s "$others" ] || { echo; cat "$others"; }; } >"$work/merged.md"
else
  awk -v own="# Bench results, GTK $gtk build" '$0 == own { skip = 1; next } /^# Bench results, GTK [0-9]+ build$/ { skip = 0 } !skip' \
    "$results" >"$others"
  # No blank lines left at the end of the part before.
  sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$others" >"$others.trimmed"
  { cat "$others.trimmed"; [ ! -s "$others.trimmed" ] || echo; cat "$work/results.md"; } >"$work/merged.md"
fi
cp "$work/merged.md" "$results"
echo
echo "bench: table written to bench/RESULTS.md, GTK $gtk part (commit $commit)"
