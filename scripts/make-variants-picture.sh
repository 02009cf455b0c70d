#!/usr/bin/env bash
# Draws the README's picture of one logo on a white and a navy tee, each printing the variant the
# export chooses for it (run after building: it uses build/tools/make_samples).
#   scripts/make-variants-picture.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" "$work" \
    --variants-picture docs/images/logo-variants.jpg
ls -l docs/images/logo-variants.jpg
