#!/usr/bin/env bash
# Renders the artwork from the SVG sources in src/ into the committed PNG and ICO files. The build
# uses the committed files; run this only after changing a drawing.
# Needs rsvg-convert (Debian: librsvg2-bin) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src="$here/src"
page_assets="$here/../ui/src/assets"
mkdir -p "$page_assets"

render() { # svg width height out
  rsvg-convert --width "$2" --height "$3" --output "$4" "$1"
}

# The page's two images, at their drawing size.
render "$src/velunor-logo.svg" 1200 354 "$page_assets/velunor-logo.png"
render "$src/velunor-v.svg" 256 278 "$page_assets/velunor-v.png"

# Application, tray and installer icons.
render "$src/app-icon.svg" 32 32 "$here/32x32.png"
render "$src/app-icon.svg" 128 128 "$here/128x128.png"
render "$src/app-icon.svg" 256 256 "$here/128x128@2x.png"
# The remaining sizes of the desktop's icon theme (hicolor); 32, 128 and 256 are the ones above.
for s in 48 64 512; do render "$src/app-icon.svg" "$s" "$s" "$here/${s}x${s}.png"; done

# icon.ico: one PNG-compressed image per size, the form every current Windows reads.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do render "$src/app-icon.svg" "$s" "$s" "$tmp/$s.png"; done
python3 - "$here/icon.ico" "$tmp" "${sizes[@]}" <<'PY'
import struct, sys
out, folder, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = [open(f"{folder}/{s}.png", "rb").read() for s in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, data in zip(sizes, images):
    dim = 0 if size >= 256 else size  # 0 means 256 in an ICO directory entry
    entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as f:
    f.write(header + entries + b"".join(images))
PY
echo "rendered: ui/src/assets/velunor-{logo,v}.png, icons/{32x32,48x48,64x64,128x128,128x128@2x,512x512}.png, icons/icon.ico"
