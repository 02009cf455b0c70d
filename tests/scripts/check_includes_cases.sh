#!/usr/bin/env bash
# scripts/check-includes.sh on small generated trees: one that keeps every rule passes, and each
# break is reported with its file, line and rule, and fails the check.
#
#   tests/scripts/check_includes_cases.sh <check-includes.sh>
set -euo pipefail

check=${1:?usage: $0 <check-includes.sh>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree whose includes keep the rules: the window included by shell/*.cpp and main/ only, folders
# included one way, model/ and imaging/ on their own; a neighbour named without its folder, a
# system header and a quoted header not of ours.
make_tree()
{
    local root=$1
    rm -rf "$root"
    mkdir -p "$root"/backend/{main,shell,canvas,library,model,imaging}
    printf '#pragma once\n#include "canvas/view.h"\n' >"$root/backend/shell/main_window.h"
    printf '#include "shell/main_window.h"\n#include "library/list.h"\n' \
        >"$root/backend/shell/main_window.cpp"
    printf '#include "main/config.h"\n#include "shell/main_window.h"\n' >"$root/backend/main/main.cpp"
    printf '#pragma once\n' >"$root/backend/main/config.h"
    printf '#pragma once\n#include "model/record.h"\n' >"$root/backend/canvas/view.h"
    printf '#include "canvas/view.h"\n#include "imaging/image.h"\n#include <QWidget>\n' \
        >"$root/backend/canvas/view.cpp"
    printf '#pragma once\n#include "model/record.h"\n#include "imaging/image.h"\n' \
        >"$root/backend/library/list.h"
    printf '#pragma once\n#include <QString>\n' >"$root/backend/model/record.h"
    printf '#include "record.h"\n' >"$root/backend/model/record.cpp"
    printf '#pragma once\n#include "vips/vips8"\n' >"$root/backend/imaging/image.h"
    printf '#include "imaging/image.h"\n' >"$root/backend/imaging/image.cpp"
}

# expect <name> <status> <line that must appear>... : runs the check on $work/tree.
expect()
{
    local name=$1 want=$2 out status=0
    shift 2
    out=$(bash "$check" "$work/tree" 2>&1) || status=$?
    if [ "$status" -ne "$want" ]; then
        echo "FAIL $name: exit status $status, expected $want"
        printf '%s\n' "$out"
        failures=$((failures + 1))
        return
    fi
    local line
    for line in "$@"; do
        if ! grep -qxF -- "$line" <<<"$out"; then
            echo "FAIL $name: missing the line"
            echo "  $line"
            echo "in:"
            printf '%s\n' "$out"
            failures=$((failures + 1))
            return
        fi
    done
    echo "PASS $name"
}

make_tree "$work/tree"
expect "a tree that keeps the rules passes" 0

make_tree "$work/tree"
printf '#pragma once\n#include <QList>\n#include "shell/main_window.h"\n' \
    >"$work/tree/backend/shell/panel.h"
printf '#include "model/record.h"\n#include "shell/main_window.h"\n' \
    >"$work/tree/backend/library/list.cpp"
expect "the window included from a shell header and another folder" 1 \
    'backend/library/list.cpp:2: "shell/main_window.h": window: only backend/shell/*.cpp and backend/main/ include shell/main_window.h' \
    'backend/shell/panel.h:3: "shell/main_window.h": window: only backend/shell/*.cpp and backend/main/ include shell/main_window.h'

make_tree "$work/tree"
printf '#include "canvas/view.h"\n\n#include "library/list.h"\n' >"$work/tree/backend/canvas/list_view.cpp"
printf '#pragma once\n#include "canvas/view.h"\n' >"$work/tree/backend/library/list.h"
expect "two folders including each other" 1 \
    'backend/canvas/list_view.cpp:3: "library/list.h": circle: canvas/ and library/ include each other' \
    'backend/library/list.h:2: "canvas/view.h": circle: library/ and canvas/ include each other'

make_tree "$work/tree"
printf '#include "record.h"\n#include "canvas/view.h"\n' >"$work/tree/backend/model/record.cpp"
printf '#include "imaging/image.h"\n  #  include "model/record.h"\n' >"$work/tree/backend/imaging/image.cpp"
expect "model/ and imaging/ including above themselves" 1 \
    'backend/model/record.cpp:2: "canvas/view.h": model: model/ includes nothing of ours outside model/' \
    'backend/model/record.cpp:2: "canvas/view.h": circle: model/ and canvas/ include each other' \
    'backend/imaging/image.cpp:2: "model/record.h": imaging: imaging/ includes nothing of ours outside imaging/'

mkdir -p "$work/empty"
out=$(bash "$check" "$work/empty" 2>&1) && status=0 || status=$?
if [ "$status" -eq 2 ] && grep -q 'no backend/ folder' <<<"$out"; then
    echo "PASS a folder without backend/ is refused"
else
    echo "FAIL a folder without backend/: status $status: $out"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
