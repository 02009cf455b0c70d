#!/usr/bin/env bash
# Retakes the README's screenshots: runs the end-to-end walkthrough on a virtual X display and keeps
# its pictures in docs/images/. Needs a build (scripts/dev.sh run or test) and Xvfb (package xvfb).
#   scripts/take-screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
command -v Xvfb >/dev/null || { echo "Xvfb is needed: apt-get install xvfb xauth" >&2; exit 1; }
cmake --build "$build" --target e2e_walkthrough >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
bash tests/e2e/run_end_to_end.sh "$build/tests/e2e_walkthrough" "$PWD" --screenshots "$shots"
mkdir -p docs/images
for name in welcome products-loaded box-drawn logo-assigned export-settings export-summary \
    project-menu; do
    # The walkthrough exports twice (before and after reopening its project): the first is kept.
    first=$(ls "$shots"/*-"$name".png | head -n 1)
    cp "$first" "docs/images/$name.png"
done
cp "$shots/mockup-example.jpg" docs/images/mockup-example.jpg
ls -l docs/images
