#!/usr/bin/env bash
# Draws the README's picture of a logo corner-pinned onto a tote bag shot at an angle (run after
# building: it uses build/tools/make_samples, which renders it through the export).
#   scripts/make-corner-pin-picture.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" "$work" \
    --corner-pin-picture docs/images/corner-pin.jpg
ls -l docs/images/corner-pin.jpg
