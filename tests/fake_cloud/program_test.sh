#!/usr/bin/env bash
# The fake-cloud program takes the commands its README lists, the ones with an optional table
# also without it, and stops cleanly on SIGTERM.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' call bill order 'call t-none' mute unmute withhold unwithhold resync fail lose drop state > "$work/in"
"$program" --port 0 < "$work/in" > "$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q '"open_streams"' "$work/out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
cat "$work/out"
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ $status -eq 0 ]] || fail "exit status $status"
[[ $(grep -c '^guest request gr-' "$work/out") -eq 2 ]] || fail "call and bill without a table"
grep -q '^guest order ' "$work/out" || fail "order without a table"
grep -q '^error: no table t-none' "$work/out" || fail "a table that does not exist"
grep -q '"open_streams"' "$work/out" || fail "state"
grep -q '^streams get keep-alives only' "$work/out" || fail "withhold"
grep -q '^streams get events again' "$work/out" || fail "unwithhold"
