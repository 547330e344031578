#!/usr/bin/env bash
# Draws the program's icon: app/resources/tavro-dl.ico (for the Windows build: the 256 drawing, which
# ImageMagick stores as PNG, then 128, 48, 32 and 16 from the 128 drawing), app/resources/tavro-dl.png
# (its 128 x 128 image, for the Qt build) and app/resources/icons/tavro-dl-SIZE.png, the sizes a Linux
# desktop looks for (16 to 256). The image is a music note over a download arrow on a
# rounded tile, with an alpha channel; 256 is drawn at twice the scale, the smaller sizes
# are the 128 drawing scaled down. Needs ImageMagick (Debian package imagemagick).
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert   # ImageMagick's own, whatever else is on PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# draw SCALE FILE: the drawing on a tile of 128 * SCALE pixels.
draw() {
  local scale=$1 size=$((128 * $1))
  "$convert" -size "${size}x${size}" xc:none \
    -draw "scale $scale,$scale fill #1f5f9f roundrectangle 6,6 121,121 26,26" \
    -draw "scale $scale,$scale fill #3d8fd6 roundrectangle 6,6 121,100 26,26" \
    -draw "scale $scale,$scale fill white ellipse 46,70 14,10 0,360" \
    -draw "scale $scale,$scale fill white rectangle 56,22 63,70" \
    -draw "scale $scale,$scale fill white polygon 63,22 90,34 90,46 63,36" \
    -draw "scale $scale,$scale fill white polygon 80,58 104,58 104,78 114,78 92,104 70,78 80,78" \
    "$2"
}

draw 1 "$work/tavro-dl-128.png"
draw 2 "$work/tavro-dl-256.png"

"$convert" "$work/tavro-dl-128.png" -define icon:auto-resize=128,48,32,16 "$work/small.ico"
"$convert" "$work/tavro-dl-256.png" "$work/small.ico" tavro-dl.ico
"$convert" "$work/tavro-dl-128.png" PNG32:tavro-dl.png
mkdir -p icons
"$convert" "$work/tavro-dl-256.png" PNG32:icons/tavro-dl-256.png
"$convert" "$work/tavro-dl-128.png" PNG32:icons/tavro-dl-128.png
for size in 64 48 32 16; do
  "$convert" "$work/tavro-dl-128.png" -resize "${size}x${size}" PNG32:"icons/tavro-dl-$size.png"
done
echo "wrote $(pwd)/tavro-dl.ico, tavro-dl.png and icons/"
