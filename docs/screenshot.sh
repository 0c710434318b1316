#!/usr/bin/env bash
# Draws docs/screenshot.png, docs/raw-window.png, docs/card-view.png and docs/sensor-check.png,
# the pictures of the window, the raw window, the card view and a sensor check, as the X server
# smoke test photographs them: a camera file opened, the image pane open, the pointer on the
# preview; then the raw window with the pointer on the picture; then the card view of twelve
# files with their verdicts and badges; then the sensor check of a flat frame with dust and
# bright spots.
# Needs Xvfb and xdotool (./dev test installs them).
#
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vexamo vexamo_x11helper --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
"$root/tests/app/x11_smoke.sh" "$build/bin/vexamo" "$build/bin/vexamo_x11helper" "$root/docs/screenshot.png" \
    "$root/docs/raw-window.png" "$root/docs/card-view.png" "$root/docs/sensor-check.png"
echo "wrote docs/screenshot.png, docs/raw-window.png, docs/card-view.png and docs/sensor-check.png"
