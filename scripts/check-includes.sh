#!/usr/bin/env bash
# Checks the `#include "..."` lines of backend/ against the folders' rules and fails, naming each
# file and line that breaks one. CTest runs it as `include_rules`.
#
#   scripts/check-includes.sh [source folder]
#
# The rules:
#   window   only backend/shell/*.cpp and the files of backend/main/ include shell/main_window.h;
#   circle   no two folders of backend/ include each other (a file of A includes something of B
#            and a file of B something of A);
#   model    backend/model/ includes nothing of ours outside model/;
#   imaging  backend/imaging/ includes nothing of ours outside imaging/.
# "Ours" is a path whose first folder is a folder of backend/ (the include path is backend/); a
# name without a folder is the including file's neighbour.
set -euo pipefail

root=${1:-$(dirname "${BASH_SOURCE[0]}")/..}
if [ ! -d "$root/backend" ]; then
    echo "include rules: no backend/ folder in '$root'" >&2
    exit 2
fi
cd "$root"

declare -A ours=()
for dir in backend/*/; do
    dir=${dir%/}
    ours[${dir#backend/}]=1
done

# Every quoted include of ours: "FILE LINE FROM TO PATH", FROM and TO being folders.
quoted='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)"'
lines=()
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ ${rest#*:} =~ $quoted ]] || continue
    path=${BASH_REMATCH[1]}
    relative=${file#backend/}
    from=${relative%%/*}
    [ "$from" != "$relative" ] || continue # a file directly in backend/
    if [ -f "${file%/*}/$path" ]; then
        # Beside the including file (or relative to it): the folder it resolves to.
        resolved=$(realpath -m --relative-to=backend "${file%/*}/$path")
    else
        resolved=$path
    fi
    to=${resolved%%/*}
    [ "$to" != "$resolved" ] && [ -n "${ours[$to]:-}" ] || continue
    lines+=("$file $line $from $to $resolved")
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' \
             --include='*.h' backend | sort -t: -k1,1 -k2,2n)

declare -A edges=()
for entry in "${lines[@]}"; do
    read -r _ _ from to _ <<<"$entry"
    [ "$from" = "$to" ] || edges[$from>$to]=1
done

breaks=()
for entry in "${lines[@]}"; do
    read -r file line from to path <<<"$entry"
    where="$file:$line: \"$path\""
    if [ "$path" = shell/main_window.h ] && [ "$from" != main ] \
        && ! [[ $file == backend/shell/*.cpp && $file != backend/shell/*/* ]]; then
        breaks+=("$where: window: only backend/shell/*.cpp and backend/main/ include shell/main_window.h")
    fi
    if [ "$from" != "$to" ] && [ -n "${edges[$to>$from]:-}" ]; then
        breaks+=("$where: circle: $from/ and $to/ include each other")
    fi
    if [ "$from" = model ] && [ "$to" != model ]; then
        breaks+=("$where: model: model/ includes nothing of ours outside model/")
    fi
    if [ "$from" = imaging ] && [ "$to" != imaging ]; then
        breaks+=("$where: imaging: imaging/ includes nothing of ours outside imaging/")
    fi
done

if [ ${#breaks[@]} -gt 0 ]; then
    echo "include rules: ${#breaks[@]} include(s) break the folders' rules:" >&2
    printf '%s\n' "${breaks[@]}" >&2
    exit 1
fi
echo "include rules: ${#lines[@]} includes of ours in ${#ours[@]} folders keep the rules"
