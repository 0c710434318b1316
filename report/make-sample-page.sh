#!/usr/bin/env bash
# Renders page 1 of the report of a sample file to docs/report-page1.png, the README's picture.
# Needs poppler-utils (pdftoppm). BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target vexamo_samplereport --parallel "$(nproc 2>/dev/null || echo 2)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/vexamo_samplereport" "$work/report.pdf"
mkdir -p "$root/docs"
pdftoppm -r 80 -f 1 -l 1 -png -singlefile "$work/report.pdf" "$root/docs/report-page1"
echo "wrote $root/docs/report-page1.png"
