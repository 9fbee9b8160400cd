#!/usr/bin/env bash
# Start-up of the till against the fake business, as staff see it: from the process's start to
# its first frame, to the first frame that shows the loaded business, and the resident memory
# once it is shown. Runs the demo business and one grown to 200 tables and 2 000 products; the
# till is paired once per business, then started five times with its token and cached snapshot,
# each start beside one of a minimal Qt Quick window (bench/minimal_window.cpp: one Window with
# one Text) started the same way, interleaved, so both meet the same load. Prints both and the
# ratio of their first frames (best and median).
# Targets with the demo business: first frame within 2x the minimal window's and within 300 ms,
# at most 80 MB resident (on the software renderer: QT_QUICK_BACKEND=software).
#
#   bench/startup.sh build-bench   # after scripts/bench, which builds all three there
#   bench/startup.sh               # build/, when it was configured with -DPOS_BENCH=ON
#
# Without a display it runs under xvfb-run when that exists, else on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
till=$build/apps/pos/tarnwick-qr-pos
fake=$build/tests/fake_cloud/fake-cloud
minimal=$build/bench/minimal_window
[[ -x $till && -x $fake && -x $minimal ]] || { echo "startup: build $till, $fake and $minimal first" >&2; exit 1; }

if [[ -z ${DISPLAY:-} && -z ${STARTUP_UNDER_X:-} ]] && command -v xvfb-run >/dev/null; then
  exec env STARTUP_UNDER_X=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1366x850x24' "$0" "$@"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
fake_pid=""
till_pid=""
cleanup() {
  [[ -n $till_pid ]] && kill "$till_pid" 2>/dev/null || true
  [[ -n $fake_pid ]] && kill "$fake_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

micros() { date -d "$1" +%s%6N; }   # an RFC 3339 log time in microseconds since the epoch

wait_for() {  # file pattern seconds
  for _ in $(seq $(($3 * 20))); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "startup: '$2' did not appear in $1:" >&2
  tail -20 "$1" >&2
  return 1
}

stop_till() {
  kill "$till_pid" 2>/dev/null || true
  wait "$till_pid" 2>/dev/null || true
  till_pid=""
}

run_business() {  # name scenario
  local name=$1 scenario=$2 dir=$work/$1
  mkdir -p "$dir"
  mkfifo "$dir/in"
  "$fake" --scenario "$scenario" --port 0 --pairing-interval 1 < "$dir/in" > "$dir/fake.log" 2>&1 &
  fake_pid=$!
  exec 3> "$dir/in"
  wait_for "$dir/fake.log" "^fake-cloud: .* on http" 10
  local url
  url=$(sed -n 's/^fake-cloud: .* on \(http:\/\/[^ ]*\)$/\1/p' "$dir/fake.log" | head -n 1)

  # Pairing, once.
  "$till" --server "$url" --data-dir "$dir/till" --windowed > "$dir/pair.log" 2>&1 &
  till_pid=$!
  wait_for "$dir/fake.log" "^POST /api/v1/pos/pairing " 20
  echo approve >&3
  wait_for "$dir/pair.log" "business shown" 30
  stop_till

  local run first shown rss minimal_first
  local -a tills=() minimals=()
  for run in 1 2 3 4 5; do
    # The minimal window first, started the same way.
    local mlog=$dir/minimal$run.log
    local start
    start=$(date +%s%6N)
    "$minimal" > "$mlog" 2>&1 &
    till_pid=$!
    wait_for "$mlog" "first frame drawn" 30
    stop_till
    minimal_first=$(( ($(micros "$(grep -m1 'first frame drawn' "$mlog" | cut -d' ' -f1)") - start) / 1000 ))

    local log=$dir/run$run.log
    start=$(date +%s%6N)
    "$till" --server "$url" --data-dir "$dir/till" --windowed > "$log" 2>&1 &
    till_pid=$!
    wait_for "$log" "business shown" 30
    sleep 1
    rss=$(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$till_pid/status")
    stop_till
    first=$(( ($(micros "$(grep -m1 'first frame drawn' "$log" | cut -d' ' -f1)") - start) / 1000 ))
    shown=$(( ($(micros "$(grep -m1 'business shown' "$log" | cut -d' ' -f1)") - start) / 1000 ))
    printf '%-6s run %d: first frame %5d ms (minimal window %5d ms), business shown %5d ms, resident %4d MB\n' \
      "$name" "$run" "$first" "$minimal_first" "$shown" "$rss"
    tills+=("$first")
    minimals+=("$minimal_first")
  done
  local best_till best_minimal median_till median_minimal
  best_till=$(printf '%s\n' "${tills[@]}" | sort -n | head -n 1)
  best_minimal=$(printf '%s\n' "${minimals[@]}" | sort -n | head -n 1)
  median_till=$(printf '%s\n' "${tills[@]}" | sort -n | sed -n 3p)
  median_minimal=$(printf '%s\n' "${minimals[@]}" | sort -n | sed -n 3p)
  printf '%-6s first frame: till best %d ms, median %d ms; minimal window best %d ms, median %d ms; ratio best %s, median %s (target 2)\n' \
    "$name" "$best_till" "$median_till" "$best_minimal" "$median_minimal" \
    "$(awk -v a="$best_till" -v b="$best_minimal" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$median_till" -v b="$median_minimal" 'BEGIN { printf "%.2f", a / b }')"

  kill "$fake_pid" 2>/dev/null || true
  wait "$fake_pid" 2>/dev/null || true
  fake_pid=""
  exec 3>&-
}

echo "startup: platform $QT_QPA_PLATFORM${QT_QUICK_BACKEND:+, Qt Quick backend $QT_QUICK_BACKEND}"
run_business demo demo
bench/large_scenario.py tests/fake_cloud/scenarios/demo.json "$work/large.json"
run_business large "$work/large.json"
