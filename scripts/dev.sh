#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tarvolin, builds it, and then runs it or its tests.
#
#   scripts/dev.sh run    install what is missing, build, start the application
#   scripts/dev.sh test   install what is missing, build twice (normal, and with AddressSanitizer
#                         and UndefinedBehaviorSanitizer) and run every test in both builds
#
# Packages are installed only when missing (with sudo when not run as root). Build folders:
# build/ and build-asan/ in the source tree.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
mode=${1:-}
case "$mode" in
run|test) ;;
*) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

packages=(cmake g++ pkg-config ninja-build ccache qt6-base-dev qt6-image-formats-plugins
          libvips-dev libjpeg62-turbo-dev zlib1g-dev ghostscript)
if [ "$mode" = test ]; then
    # The end-to-end check runs the real window on a virtual X display; the install check validates
    # the desktop files and, with strace, sees where the installed program reads its icons from;
    # tarvolin-render's test runs its shards through GNU parallel; the formatting check runs
    # clang-format; the proof sheets' tests read the PDF's text with pdftotext (poppler-utils).
    packages+=(xvfb xauth strace desktop-file-utils appstream shared-mime-info parallel clang-format
               poppler-utils)
fi

missing=()
for p in "${packages[@]}"; do
    # Read into a variable: with pipefail, `dpkg-query | grep -q` can report an installed package
    # as missing when grep exits before dpkg-query has written everything.
    state=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$state" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    # A fresh machine has empty package lists: update them when the package is unknown.
    if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
        "${sudo_cmd[@]}" apt-get update
    fi
    apt_install() {
        "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends "${missing[@]}"
    }
    # Old package lists name versions the mirror no longer has: update once and try again.
    apt_install || { "${sudo_cmd[@]}" apt-get update && apt_install; }
fi

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build <folder> [cmake options...] [-- targets...]
    local dir=$1; shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

if [ "$mode" = run ]; then
    # Only the program: the tests and benchmarks are built by the test command.
    build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- tarvolin
    exec "$root/build/tarvolin"
fi

# Tests never touch the user's settings or runtime folder: each run gets its own HOME. Only ctest
# gets it; the builds keep the user's HOME, where ccache keeps its cache.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/runtime"
mkdir "$scratch/home"
test_env=(env HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
          XDG_CONFIG_HOME="$scratch/home/.config" QT_QPA_PLATFORM=offscreen
          ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
          LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

status=0
build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Tests (normal build) =="
(cd "$root/build" && "${test_env[@]}" ctest --output-on-failure -j "$jobs") || status=1
build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARVOLIN_SANITIZE=ON -DTARVOLIN_BUILD_BENCH=OFF
echo "== Tests (AddressSanitizer + UndefinedBehaviorSanitizer build) =="
(cd "$root/build-asan" && "${test_env[@]}" ctest --output-on-failure -j "$jobs") || status=1
exit $status
