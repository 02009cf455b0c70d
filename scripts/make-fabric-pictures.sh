#!/usr/bin/env bash
# Draws the pictures of docs/fabric-finish.md from the creased sample garment (run after building).
#   scripts/make-fabric-pictures.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples fabric_pictures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" "$work"
QT_QPA_PLATFORM=offscreen "$build/tools/fabric_pictures" "$work/products/tee-creased.jpg" \
    samples/logos/star-goods.png docs/images
ls -l docs/images/fabric-flat.jpg docs/images/fabric-fabric.jpg
