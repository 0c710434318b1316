#!/usr/bin/env bash
# Draws docs/screenshot.png, the README's picture of the window: a file opened, the image pane
# open, the pointer on the preview. Renders offscreen, so it needs no display.
#
#   docs/screenshot.sh [file.dng]     without a file, one made by the tests' DNG builder
#
# BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vexamo_screenshot --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/vexamo_screenshot" "$root/docs/screenshot.png" "$@"
echo "wrote docs/screenshot.png"
