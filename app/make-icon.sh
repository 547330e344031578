#!/usr/bin/env bash
# Draws the program's icon, app/tavro-dl.ico (and app/tavro-dl.png, its 128 x 128 image for
# the Qt build): a 128 x 128 image with an alpha channel
# (a music note over a download arrow on a rounded tile), with 48, 32 and 16 pixel copies
# for the title bar and the task bar. Needs ImageMagick (Debian package imagemagick).
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert   # ImageMagick's own, whatever else is on PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" -size 128x128 xc:none \
  -fill '#1f5f9f' -draw 'roundrectangle 6,6 121,121 26,26' \
  -fill '#3d8fd6' -draw 'roundrectangle 6,6 121,100 26,26' \
  -fill white \
  -draw 'ellipse 46,70 14,10 0,360' \
  -draw 'rectangle 56,22 63,70' \
  -draw 'polygon 63,22 90,34 90,46 63,36' \
  -draw 'polygon 80,58 104,58 104,78 114,78 92,104 70,78 80,78' \
  "$work/tavro-dl-128.png"

"$convert" "$work/tavro-dl-128.png" -define icon:auto-resize=128,48,32,16 tavro-dl.ico
"$convert" "$work/tavro-dl-128.png" PNG32:tavro-dl.png
echo "wrote $(pwd)/tavro-dl.ico and tavro-dl.png"
