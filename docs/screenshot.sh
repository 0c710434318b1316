#!/usr/bin/env bash
# Draws docs/screenshot.png, the README's picture of the window, as the X server smoke test
# photographs it: a camera file opened, the image pane open, the pointer on the preview.
# Needs Xvfb and xdotool (./dev test installs them).
#
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vexamo vexamo_x11helper --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
"$root/tests/app/x11_smoke.sh" "$build/bin/vexamo" "$build/bin/vexamo_x11helper" "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"
