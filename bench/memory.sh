#!/usr/bin/env bash
# Resident memory of the till after one outsized snapshot (bench/memory.py: a business name of
# 50 MB, an order note of 50 MB, 5 000 and 20 000 tables), each case in a till of its own: in
# service before, with the outsized snapshot, and after the business's own again, each read
# past a heartbeat. On the default scene graph (OpenGL; Mesa under Xvfb).
#
#   bench/memory.sh [BUILD_DIR] [CASE...]     # build/ and every case by default; ~3.5 min a case
#   MEMORY_SETTLE=SECONDS bench/memory.sh     # the settling time before each reading (70 s)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -x $build/apps/pos/tarnwick-qr-pos && -x $build/tests/fake_cloud/fake-cloud ]] ||
  { echo "memory: build tarnwick-qr-pos and fake-cloud in $build first" >&2; exit 1; }
if [[ -z ${MEMORY_UNDER_X:-} ]]; then
  exec env MEMORY_UNDER_X=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1366x850x24' "$0" "$@"
fi
echo "memory: platform $QT_QPA_PLATFORM, scene graph ${QT_QUICK_BACKEND:-default}"
python3 bench/memory.py "$build" "${@:2}"
