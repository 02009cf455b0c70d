#!/usr/bin/env bash
# Draws the README's print size pictures (a measured tee, a proof page) from the samples. Needs a
# build and pdftoppm (package poppler-utils).
#   scripts/make-print-size-pictures.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
cmake --build "$build" --target print_size_pictures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
settings=$(mktemp -d)
trap 'rm -rf "$work" "$settings"' EXIT
XDG_CONFIG_HOME=$settings XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=offscreen \
    "$build/tools/print_size_pictures" samples/products samples/logos "$work"
cp "$work/print-size.png" docs/images/print-size.png
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/proof.pdf" docs/images/proof-page
ls -l docs/images/print-size.png docs/images/proof-page.png
