#!/usr/bin/env bash
# Resident memory of the till over a soak of snapshot changes (bench/soak.py), on the default
# scene graph (OpenGL; Mesa under Xvfb) and on the software one. Target: after 2 000 changes
# within 10 % of after 200, on both.
#
#   bench/soak.sh [BUILD_DIR] [CHANGES]     # build/ and 2000 by default; a few minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
changes=${2:-2000}
[[ -x $build/apps/pos/tarnwick-qr-pos && -x $build/tests/fake_cloud/fake-cloud ]] ||
  { echo "soak: build tarnwick-qr-pos and fake-cloud in $build first" >&2; exit 1; }
if [[ -z ${SOAK_UNDER_X:-} ]]; then
  exec env SOAK_UNDER_X=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1366x850x24' "$0" "$@"
fi
for backend in default software; do
  if [[ $backend == default ]]; then unset QT_QUICK_BACKEND; else export QT_QUICK_BACKEND=software; fi
  echo "soak: platform $QT_QPA_PLATFORM, scene graph $backend${QSG_RENDER_LOOP:+, render loop $QSG_RENDER_LOOP}"
  python3 bench/soak.py "$build" "$changes"
done
