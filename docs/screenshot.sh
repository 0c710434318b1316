#!/usr/bin/env bash
# Draws docs/screenshot.png and docs/raw-window.png, the README's pictures of the window and
# the raw window, as the X server smoke test photographs them: a camera file opened, the image
# pane open, the pointer on the preview; then the raw window with the pointer on the picture.
# Needs Xvfb and xdotool (./dev test installs them).
#
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vexamo vexamo_x11helper --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
"$root/tests/app/x11_smoke.sh" "$build/bin/vexamo" "$build/bin/vexamo_x11helper" "$root/docs/screenshot.png" \
    "$root/docs/raw-window.png"
echo "wrote docs/screenshot.png and docs/raw-window.png"
