#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere, checks that the program,
# its icons and the desktop files are in place, and starts the moved program headless to see that
# it runs from there.
#
#   test_install.sh <path of the built tarvolin> <source folder>
#
# The build folder is the one that holds the executable. Exits 0 with a message when cmake is
# missing (nothing to install with).
set -uo pipefail

exe=${1:?usage: test_install.sh <tarvolin executable> <source folder>}
src=${2:?usage: test_install.sh <tarvolin executable> <source folder>}
build=$(cd "$(dirname "$exe")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

if ! command -v cmake >/dev/null 2>&1; then
    echo "SKIP: cmake is not installed, nothing to install with"
    exit 0
fi
[ -x "$exe" ] || fail "no executable at $exe (build the tarvolin target first)"
[ -f "$build/cmake_install.cmake" ] || fail "$build is not a CMake build folder"

tmp=$(mktemp -d)
pid=
cleanup() {
    # The program runs in a session of its own (its id is $pid), so the tracer and the program
    # end together.
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -- "-$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# Install, then move the prefix: the program must find its data relative to itself, not from a
# path remembered at install time.
cmake --install "$build" --prefix "$tmp/staging" >"$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
mkdir -p "$tmp/moved"
mv "$tmp/staging" "$tmp/moved/prefix" || fail "could not move the prefix"
prefix="$tmp/moved/prefix"
[ ! -e "$tmp/staging" ] || fail "the prefix is still at its first place"

missing=()
expect() { [ -f "$prefix/$1" ] || missing+=("$1"); }
expect bin/tarvolin
[ -x "$prefix/bin/tarvolin" ] || missing+=("bin/tarvolin (executable)")
[ -x "$prefix/bin/tarvolin-render" ] || missing+=("bin/tarvolin-render (executable)")
expect share/man/man1/tarvolin-render.1
for name in tarvolin1.ico halvicor.png tarvolin.png load_shirts.png add_logos.png new_place.png \
    assign_logo.png assign_logo_all.png ssa1.png delete.png copy.png paste.png zoom_in.png \
    zoom_out.png fit_window.png live_pre.png output.png; do
    expect "share/tarvolin/icons/$name"
done
desktop=share/applications/com.halvicor.Tarvolin.desktop
metainfo=share/metainfo/com.halvicor.Tarvolin.metainfo.xml
expect "$desktop"
expect "$metainfo"
expect share/icons/hicolor/256x256/apps/com.halvicor.Tarvolin.png
expect share/mime/packages/com.halvicor.Tarvolin.xml
[ ${#missing[@]} -eq 0 ] || fail "missing after install: ${missing[*]}"
# The SVG sources are for developers only.
[ ! -e "$prefix/share/tarvolin/icons/src" ] || fail "icons/src was installed"

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$prefix/$desktop" || fail "desktop-file-validate rejected $desktop"
else
    echo "note: desktop-file-validate not installed, desktop file not validated"
fi
grep -q '^MimeType=application/x-tarvolin-project;$' "$prefix/$desktop" \
    || fail "the desktop file does not declare the project type"
if command -v update-mime-database >/dev/null 2>&1; then
    # The type definition must be one the desktop's MIME database accepts.
    update-mime-database "$prefix/share/mime" \
        || fail "update-mime-database rejected com.halvicor.Tarvolin.xml"
    [ -f "$prefix/share/mime/application/x-tarvolin-project.xml" ] \
        || fail "the MIME database has no application/x-tarvolin-project"
else
    echo "note: update-mime-database not installed, MIME type not checked"
fi
if command -v appstreamcli >/dev/null 2>&1; then
    appstreamcli validate --no-net "$prefix/$metainfo" >"$tmp/appstream.log" 2>&1 \
        || { cat "$tmp/appstream.log" >&2; fail "appstreamcli rejected $metainfo"; }
else
    echo "note: appstreamcli not installed, metainfo not validated"
fi

# The headless renderer runs from the moved prefix too.
"$prefix/bin/tarvolin-render" --version | grep -q '^tarvolin-render ' \
    || fail "the moved tarvolin-render does not run"

# Start the moved program headless, in a throw-away home so it never touches real settings.
mkdir -p "$tmp/home" && mkdir -m 0700 "$tmp/runtime"
run_env=(env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
         QT_QPA_PLATFORM=offscreen)
# Where strace works, it also shows which icon files the program opened.
tracer=()
if command -v strace >/dev/null 2>&1 && strace -f -qq -o /dev/null true >/dev/null 2>&1; then
    tracer=(strace -f -qq -e trace=open,openat -o "$tmp/trace.log")
fi
(cd "$tmp" && exec setsid "${run_env[@]}" "${tracer[@]}" "$prefix/bin/tarvolin" \
    >"$tmp/run.log" 2>&1) &
pid=$!
# Long enough for the start and the 4 s delay before the main window is built.
sleep 6
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    code=$?
    cat "$tmp/run.log" >&2
    pid=
    fail "the moved program stopped within 6 s (exit code $code)"
fi

if [ ${#tracer[@]} -gt 0 ]; then
    grep -qF "\"$prefix/share/tarvolin/icons/" "$tmp/trace.log" \
        || fail "the moved program opened no icon from $prefix/share/tarvolin/icons"
    if grep -qF "\"$src/icons/" "$tmp/trace.log"; then
        fail "the moved program read icons from the source tree $src/icons"
    fi
    echo "icon files opened in the moved prefix: $(grep -cF "\"$prefix/share/tarvolin/icons/" "$tmp/trace.log")"
else
    echo "note: strace unavailable, checked only that the moved program runs"
fi
echo "PASS: installed, moved to $prefix, started and running"
