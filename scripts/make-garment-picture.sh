#!/usr/bin/env bash
# Draws the README's picture of one tee framed two ways, with the same print pasted relative to
# the garment (run after building: it uses build/tools/make_samples).
#   scripts/make-garment-picture.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" "$work" \
    --garment-picture docs/images/garment-relative.jpg
ls -l docs/images/garment-relative.jpg
