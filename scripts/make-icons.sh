#!/usr/bin/env bash
# Regenerates every resource image from the SVG sources in icons/src/:
#   icons/<name>.png                   one per source, at the size the SVG declares
#                                      (toolbar icons 48x48, wordmarks 960 wide)
#   icons/tarvolin1.ico                window icon, 16/24/32/48/64/128/256 px,
#                                      rendered from icons/src/tarvolin1.svg
#   packaging/com.halvicor.Tarvolin.png 256x256 desktop icon, same source
#
# Usage: scripts/make-icons.sh        (from anywhere; paths are taken from the repo)
#
# Needs: rsvg-convert (Debian package librsvg2-bin) and python3 (only the
# standard library, to pack the ICO). The rendered files are committed, so
# building the program does not need either tool.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/icons/src"
out="$root/icons"
pkg="$root/packaging"

for tool in rsvg-convert python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-icons: '$tool' is missing (rsvg-convert is in librsvg2-bin)" >&2
        exit 1
    fi
done

app_icon="tarvolin1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

shopt -s nullglob
sources=("$src"/*.svg)
if [ "${#sources[@]}" -eq 0 ]; then
    echo "make-icons: no SVG sources in $src" >&2
    exit 1
fi

for svg in "${sources[@]}"; do
    name="$(basename "$svg" .svg)"
    if [ "$name" = "$app_icon" ]; then
        continue
    fi
    # No -w/-h: the SVG's own width and height set the pixel size.
    rsvg-convert --format=png -o "$out/$name.png" "$svg"
    echo "icons/$name.png"
done

# The window icon: every size rendered straight from the vector source, so
# the small ones stay sharp instead of being shrunk from a big bitmap.
ico_sizes=(16 24 32 48 64 128 256)
for s in "${ico_sizes[@]}"; do
    rsvg-convert --format=png -w "$s" -h "$s" -o "$tmp/$s.png" "$src/$app_icon.svg"
done

# An ICO is a small directory followed by the images; PNG-compressed entries
# are valid in it and much smaller than uncompressed bitmaps.
python3 - "$out/$app_icon.ico" "$tmp" "${ico_sizes[@]}" <<'PY'
import struct, sys
target, folder, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
blobs = [open(f"{folder}/{s}.png", "rb").read() for s in sizes]
header = struct.pack("<HHH", 0, 1, len(sizes))
offset = len(header) + 16 * len(sizes)
entries = b""
for s, blob in zip(sizes, blobs):
    side = 0 if s >= 256 else s  # 0 means 256 in an ICO directory entry
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(blob), offset)
    offset += len(blob)
with open(target, "wb") as f:
    f.write(header + entries + b"".join(blobs))
PY
echo "icons/$app_icon.ico (${ico_sizes[*]})"

mkdir -p "$pkg"
rsvg-convert --format=png -w 256 -h 256 -o "$pkg/com.halvicor.Tarvolin.png" "$src/$app_icon.svg"
echo "packaging/com.halvicor.Tarvolin.png"
