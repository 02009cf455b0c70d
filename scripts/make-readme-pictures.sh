#!/usr/bin/env bash
# Draws the README's pictures that the samples tool renders through the export (run after
# building: it uses build/tools/make_samples):
#   docs/images/corner-pin.jpg        a logo corner-pinned onto a tote bag shot at an angle
#   docs/images/logo-variants.jpg     one logo on a white and a navy tee, each printing the
#                                     variant chosen for it
#   docs/images/garment-relative.jpg  one tee framed two ways, the same print pasted relative to
#                                     the garment
#   scripts/make-readme-pictures.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target make_samples >/dev/null
for picture in corner-pin:corner-pin logo-variants:variants garment-relative:garment; do
    file=docs/images/${picture%%:*}.jpg
    work=$(mktemp -d)
    QT_QPA_PLATFORM=offscreen "$build/tools/make_samples" "$work" "--${picture##*:}-picture" "$file"
    rm -rf "$work"
    ls -l "$file"
done
