#!/usr/bin/env bash
# The benchmarks of the whole program against its peer, Chromium in app mode showing the same
# built page through bench/peer/bridge_shim.mjs, both fed by one substitute service, in one
# private desktop (tests/support/with-desktop). Run by bench/run; prints one line per figure.
#
#   B2 start: exec until the signed-in home reports its first paint (the page's
#      "velunor:home-painted" console line carries the time), warm, medians of RUNS runs each,
#      with the program's own stages (VELUNOR_TRACE_START) as a breakdown, and beside them the
#      engine's floor: a bare WebKitGTK window painting one heading (bench/webkit_floor); and
#      the program started signed out, until its sign-in screen's first paint;
#   B1 memory: PSS summed over the process tree with both windows created, after 30 s idle,
#      and again after ANSWERS streamed answers; beside it the tree's footprint with each
#      page counted once, which other programs sharing the same libraries do not change;
#   B6 upload: peak memory of a 200 MB upload above idle (bench/upload_memory_bench).
#
# usage: bench/desktop.sh RUNS ANSWERS   (VELUNOR_BENCH_ONLY=B2, B1 (with B7) or B6: only that one)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
answers=${2:-20}
build=${VELUNOR_BUILD_DIR:-$here/build}
program=$build/src/app/velunor-desktop
page=$here/ui/dist

if [ -z "${VELUNOR_BENCH_INSIDE:-}" ]; then
  export VELUNOR_BENCH_INSIDE=1
  exec "$here/tests/support/with-desktop" -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
started=
cleanup() {
  # A side whose start failed is still running; waiting for it would never end.
  for p in "${pids[@]}" $started; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The substitute service on a free port, fast enough that answers are bound by the page.
"$build/devservice/velunor-devservice" --listen 127.0.0.1:0 --rate 2000 --max-upload-mb 256 \
  >"$work/service.out" 2>&1 &
pids+=($!)
until base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/service.out"); do sleep 0.1; done
node "$here/bench/peer/bridge_shim.mjs" "$page" "$base" >"$work/shim.out" 2>&1 &
pids+=($!)
until shim_port=$(sed -n 's/^port //p' "$work/shim.out") && [ -n "$shim_port" ]; do sleep 0.1; done
shim=http://127.0.0.1:$shim_port
login='{"email": "demo@velunor.com.br", "password": "velunor-demo"}'

# Both sides start signed in: the shim holds its own session; the program finds one in its
# session file (a cookie there is taken at start).
curl -sf "$shim/__shim/invoke" -d "{\"cmd\": \"login\", \"args\": $login}" >/dev/null
cookie=$(curl -sf -D - -o /dev/null -H 'content-type: application/json' -d "$login" "$base/auth/login" |
  sed -n 's/^[Ss]et-[Cc]ookie: *\([^;]*\).*/\1/p' | tr -d '\r' | head -1)
data_dir=$XDG_DATA_HOME/com.velunor.desktop
sign_in_program() {
  mkdir -p -m 700 "$data_dir"
  printf '{"base": "%s", "cookie": "%s"}' "$base" "$cookie" >"$data_dir/session.json"
  chmod 600 "$data_dir/session.json"
}
sign_out_program() {
  rm -f "$data_dir/session.json"
  secret-tool clear application com.velunor.desktop 2>/dev/null || true
}

profile=$work/chromium-profile
chromium_window() {  # label; opens an app window (the first call starts the browser)
  exec chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --disable-features=Translate --lang=pt-BR \
    --enable-logging=stderr --v=0 --user-data-dir="$profile" --window-size=1120,720 \
    --app="$shim/index.html?label=$1"
}

tree_pids() {
  local pids=$1 all=$1 next
  while [ -n "$pids" ]; do
    next=$(for p in $pids; do pgrep -P "$p" || true; done | tr '\n' ' ')
    all="$all $next"
    pids=$next
  done
  echo "$all"
}
now_ms() { date +%s%3N; }

# Starts one side, waits for its home's paint mark; sets `started` (pid) and `start_ms`.
launch() {  # side, log
  local side=$1 log=$2 mark
  : >"$log"
  local painted=velunor:home-painted
  [ "$side" != velunor ] || sign_in_program
  if [ "$side" = signed-out ]; then sign_out_program; painted=velunor:login-painted; fi
  start_ms=$(now_ms)
  case $side in
    velunor | signed-out) VELUNOR_CONSOLE=1 VELUNOR_TRACE_START=1 "$program" >"$log" 2>&1 & ;;
    floor) "$build/bench/webkit_floor" >"$log" 2>&1 & ;;
    *) chromium_window main >"$log" 2>&1 & ;;
  esac
  started=$!
  local deadline=$(( $(now_ms) + 60000 ))
  until mark=$(grep -ao "$painted [0-9]*" "$log" | head -1 | cut -d' ' -f2) && [ -n "$mark" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || { echo "no paint mark from $side" >&2; cat "$log" >&2; return 1; }
    sleep 0.02
  done
  start_to_paint=$((mark - start_ms))
  stages="exec=0"
  if [ "$side" = velunor ]; then
    stages+=$(awk -v t0="$start_ms" '$1 == "velunor:start" && !seen[$2]++ {printf " %s=%d", $2, $3 - t0}' "$log")
    # The page's own stages come through the console, in WebKit's console-line format.
    stages+=$(grep -ao 'velunor:page [a-z-]* [0-9]*' "$log" | awk -v t0="$start_ms" '!seen[$2]++ {printf " page-%s=%d", $2, $3 - t0}')
  fi
  stages+=" home-painted=$start_to_paint"
}

stop() {  # pid; waits until its whole tree has gone, so the next start begins from nothing
  local tree p
  tree=$(tree_pids "$1")
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for p in $tree; do
    while kill -0 "$p" 2>/dev/null; do sleep 0.1; done
  done
  sleep 0.5
  started=
}

median() { sort -n | awk '{v[NR] = $1} END {printf "%d\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

wanted() { [ -z "${VELUNOR_BENCH_ONLY:-}" ] || [ "$VELUNOR_BENCH_ONLY" = "$1" ]; }
# "-" where either side was not measured.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "-"}'; }
report() {  # benchmark, unit, figure, peer, target
  printf '%-44s %10s %10s %6s   %s\n' "$1" "$3 $2" "$4 $2" "$(ratio "$3" "$4")" "$5"
}

if wanted B2; then
# B2: one run each to warm the caches and make the browser's profile, then alternate.
sides=(velunor chromium floor signed-out)
for side in "${sides[@]}"; do launch "$side" "$work/$side.log"; stop "$started"; done
: >"$work/starts"
: >"$work/stages"
for i in $(seq "$runs"); do
  for side in "${sides[@]}"; do
    launch "$side" "$work/$side.log"
    echo "$side $start_to_paint" >>"$work/starts"
    [ "$side" != velunor ] || echo "$stages" >>"$work/stages"
    stop "$started"
  done
done
declare -A start_median
for side in "${sides[@]}"; do
  start_median[$side]=$(awk -v s=$side '$1 == s {print $2}' "$work/starts" | median)
  echo "  $side starts (ms): $(awk -v s=$side '$1 == s {printf "%s ", $2}' "$work/starts")" >&2
done
# Where the program's start goes: the median time from exec of each stage it reached.
echo "  velunor start breakdown, median ms from exec: $(tr ' ' '\n' <"$work/stages" | awk -F= '
  !($1 in seen) {seen[$1] = 1; order[++n] = $1}
  {v[$1, ++count[$1]] = $2}
  END {
    for (i = 1; i <= n; i++) {
      s = order[i]; m = count[s]
      for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[s, b] < v[s, a]) {t = v[s, a]; v[s, a] = v[s, b]; v[s, b] = t}
      printf "%s%s %d", (i > 1 ? ", " : ""), s, (m % 2) ? v[s, (m + 1) / 2] : (v[s, m / 2] + v[s, m / 2 + 1]) / 2
    }
  }')" >&2
report "B2 start to home painted (median of $runs)" ms "${start_median[velunor]}" "${start_median[chromium]}" "<= 0.5"
report "  engine floor: bare WebKitGTK, one heading" ms "${start_median[floor]}" "${start_median[chromium]}" ""
report "B2 start against the engine floor" ms "${start_median[velunor]}" "${start_median[floor]}" "<= 1.15"
report "B2 signed out, to the sign-in screen" ms "${start_median[signed-out]}" "${start_median[floor]}" "<= 1.15"
fi

if wanted B1; then

# B1 and B7, each side driven through its own page (bench/page_driver.py).
declare -A b1
# Showing and focusing a window for the peer takes a window manager; both sides run under it.
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
sign_in_program
b1[velunor]=$(python3 "$here/bench/page_driver.py" velunor "$program" "$answers")
b1[chromium]=$(python3 "$here/bench/page_driver.py" chromium "$shim/index.html" "$profile" "$answers")
for side in velunor chromium; do echo "  $side: pss/own idle, after; answer chars; B7 ms: ${b1[$side]}" >&2; done
field() { awk -v n="$2" '{print $n}' <<<"${b1[$1]}"; }
report "B1 PSS idle, two windows" MB "$(field velunor 1)" "$(field chromium 1)" "<= 0.5"
report "  the same, each page counted once" MB "$(field velunor 2)" "$(field chromium 2)" ""
report "B1 PSS after $answers answers ($(field velunor 5) chars)" MB "$(field velunor 3)" "$(field chromium 3)" "<= 0.8"
report "  the same, each page counted once" MB "$(field velunor 4)" "$(field chromium 4)" ""
report "B7/S6 shortcut to focused quick-ask (median)" ms "$(field velunor 6)" "$(field chromium 6)" "<= 1.00x the peer"
fi

if wanted B6; then

# B6: a 200 MB file uploaded to a new conversation.
model=$(curl -sf -H "cookie: $cookie" "$base/v1/models" | python3 -c 'import json, sys; print(json.load(sys.stdin)["data"][0]["id"])')
conversation=$(curl -sf -H "cookie: $cookie" -H 'content-type: application/json' \
  -d "{\"model\": \"$model\", \"title\": null}" "$base/app/conversations" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["id"])')
head -c $((200 << 20)) /dev/urandom >"$work/upload.bin"
upload=$("$build/bench/upload_memory_bench" "$base" "$cookie" "$conversation" "$work/upload.bin")
echo "  $upload" >&2
above=$(sed -n 's/.*peak above idle \([0-9.]*\) MB.*/\1/p' <<<"$upload")
report "B6 200 MB upload, peak above idle" MB "$above" 200 "<= 1.1 (of the file)"
fi
