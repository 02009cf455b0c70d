#!/usr/bin/env bash
# Draws the sample products and logos into samples/ (run after building: it uses build/tools/make_samples).
#   scripts/make-samples.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples >/dev/null
rm -rf samples/products samples/logos
QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" samples
ls -l samples/products samples/logos
