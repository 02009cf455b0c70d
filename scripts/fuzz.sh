#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh image_decode 300
#
# TARGET is a fuzz/fuzz_<TARGET>.cpp. Builds with clang in build-fuzz/ (installing clang and
# libclang-rt-14-dev when missing, with sudo when not root), generates the seed corpus, and fuzzes
# for SECONDS. New inputs go to build-fuzz/fuzz/corpus/TARGET, crashes to
# build-fuzz/fuzz/findings/TARGET.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
if [ $# -ne 2 ]; then
    echo "usage: $0 TARGET SECONDS (targets: $(cd fuzz && ls fuzz_*.cpp | grep -v support |
        sed 's/^fuzz_//; s/\.cpp$//' | tr '\n' ' '))" >&2
    exit 2
fi
target=$1
seconds=$2
[ -f "fuzz/fuzz_$target.cpp" ] || { echo "$0: no fuzz/fuzz_$target.cpp" >&2; exit 2; }

missing=()
for p in clang libclang-rt-14-dev; do
    state=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$state" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTARVOLIN_FUZZ=ON -DTARVOLIN_BUILD_TESTS=OFF \
    -DTARVOLIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "fuzz_$target" make_fuzz_seeds

seeds="$build/fuzz/seeds"
"$build/fuzz/make_fuzz_seeds" "$seeds"
corpus="$build/fuzz/corpus/$target"
findings="$build/fuzz/findings/$target"
mkdir -p "$corpus" "$findings"

# GLib and Qt keep type registrations and caches for the life of the process: not leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Each input may take 1 GB at most (the program's own bound), and 10 s.
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
    -artifact_prefix="$findings/" "$corpus" "$seeds/$target"
