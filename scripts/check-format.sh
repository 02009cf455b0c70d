#!/usr/bin/env bash
# Fails, naming the files, when a C++ source or header of the project differs from what
# clang-format makes of it with the repository's .clang-format. CTest runs it as `formatting`.
#
#   scripts/check-format.sh [source folder]
#
# The files are those git tracks under backend/, tests/, bench/, tools/ and fuzz/ (every such file
# there when the folder is not a git checkout). CLANG_FORMAT names another clang-format to use.
set -euo pipefail

root=${1:-$(dirname "${BASH_SOURCE[0]}")/..}
cd "$root"
folders=(backend tests bench tools fuzz)

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "formatting: '$clang_format' was not found, so the formatting could not be checked." >&2
    echo "Install Debian's clang-format package (scripts/dev.sh test installs it)." >&2
    exit 1
fi
if [ ! -f .clang-format ]; then
    echo "formatting: no .clang-format in $(pwd)" >&2
    exit 1
fi

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' f; do
        # A file deleted but not yet committed is still tracked.
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files -z -- "${folders[@]}" | grep -zE '\.(cpp|h)$' || true)
else
    while IFS= read -r -d '' f; do files+=("$f"); done \
        < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "formatting: no C++ files found under ${folders[*]} in $(pwd)" >&2
    exit 1
fi

# One run over every file: clang-format goes on past a file that differs and reports each place as
# "FILE:LINE:COLUMN: error: code should be clang-formatted [-Wclang-format-violations]".
status=0
out=$("$clang_format" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1) || status=$?
differ=()
while IFS= read -r f; do
    [ -n "$f" ] && differ+=("$f")
done < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' <<<"$out" \
         | sort -u)
if [ $status -ne 0 ] && [ ${#differ[@]} -eq 0 ]; then
    echo "formatting: clang-format failed:" >&2
    printf '%s\n' "$out" >&2
fi
if [ ${#differ[@]} -gt 0 ]; then
    echo "formatting: ${#differ[@]} file(s) differ from .clang-format ($("$clang_format" --version)):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    echo "Run: clang-format -i ${differ[*]}" >&2
    status=1
fi
[ $status -ne 0 ] || echo "formatting: ${#files[@]} files match .clang-format"
exit $status
