#!/usr/bin/env bash
# Runs the end-to-end check on a virtual X display when Xvfb is installed, else on Qt's offscreen
# platform.   run_end_to_end.sh <e2e_walkthrough executable> <source folder> [--screenshots DIR]
set -uo pipefail
exe=$1; shift
if command -v Xvfb >/dev/null 2>&1; then
    for display in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    echo "Xvfb on :$display"
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$exe" "$@"
else
    echo "Xvfb is not installed: running on the offscreen platform"
    QT_QPA_PLATFORM=offscreen "$exe" "$@"
fi
