#!/usr/bin/env bash
# Start time and idle memory of the program, next to Chromium in app mode showing the same page
# (the peer), both measured in this run on the same virtual display.
#
#   start time: from exec until the page has painted its sign-in screen (the window's centre
#               pixel turns the page's background colour), sampled every ~60 ms;
#   memory:     PSS of the whole process tree (the program and its web and network processes)
#               after 10 s idle on the sign-in screen.
#
# usage: bench/startup_memory.sh [runs]   (default 3; needs a build in build/ and Xvfb)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
program=$here/build/src/app/velunor-desktop
page=$here/ui/dist/index.html
[ -x "$program" ] || { echo "build first: scripts/build" >&2; exit 1; }

if [ -z "${VELUNOR_BENCH_INSIDE:-}" ]; then
  export VELUNOR_BENCH_INSIDE=1
  exec "$here/tests/support/with-desktop" -- "$0" "$@"
fi

tree_pss_kb() {  # PSS of a process and all its descendants, in kB
  local pids=$1 all=$1 next
  while [ -n "$pids" ]; do
    next=$(for p in $pids; do pgrep -P "$p" || true; done | tr '\n' ' ')
    all="$all $next"
    pids=$next
  done
  for p in $all; do awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true; done |
    awk '{s += $1} END {print s + 0}'
}

# The sign-in screen's background (#262624) left of the form, inside the 1120x720 window.
painted() {
  import -window root -crop 1x1+500+600 -depth 8 txt:- 2>/dev/null | grep -qi '#262624'
}

measure() {  # label, command...
  local label=$1; shift
  local start end pid ms pss
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until painted; do sleep 0.03; done
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  sleep 10
  pss=$(tree_pss_kb "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 1
  echo "$label $ms $pss"
  echo "  $label: ${ms} ms, ${pss} kB" >&2
}

# Chromium loads the page over loopback HTTP (module scripts do not load from file: URLs).
port=$((20000 + RANDOM % 20000))
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$(dirname "$page")" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
profile=$(mktemp -d)
results=$(for i in $(seq "$runs"); do
  rm -rf "$XDG_DATA_HOME/com.velunor.desktop"
  measure velunor "$program"
  rm -rf "$profile"/*
  measure chromium chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --disable-features=Translate --lang=pt-BR \
    --user-data-dir="$profile" --window-size=1120,720 --window-position=400,180 \
    --app="http://127.0.0.1:$port/index.html"
done)
rm -rf "$profile"

echo "$results" | awk '
  { ms[$1] += $2; pss[$1] += $3; n[$1]++ }
  END {
    for (k in n) printf "%-9s start %6.0f ms   idle PSS %7.1f MB   (mean of %d)\n", k, ms[k]/n[k], pss[k]/n[k]/1024, n[k]
    printf "ratio velunor/chromium: start %.2f, idle PSS %.2f\n",
      (ms["velunor"]/n["velunor"]) / (ms["chromium"]/n["chromium"]),
      (pss["velunor"]/n["velunor"]) / (pss["chromium"]/n["chromium"])
  }'
