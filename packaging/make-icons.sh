#!/bin/sh
# Draws the application icon: five tally strokes (four upright, one across)
# above a sum bar, on a rounded tile. Writes icons/velmoor-SIZE.png for every
# size and windows/velmoor.ico with all six images. Needs ImageMagick.
set -eu
cd "$(dirname "$0")"
CONVERT=${CONVERT:-/usr/bin/convert}
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
"$CONVERT" -size 256x256 xc:none \
  -fill '#1f5f8b' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#2f7fb5' -draw 'roundrectangle 8,8 247,200 44,44' \
  -stroke '#ffffff' -strokewidth 20 -draw 'line 62,52 62,160' -draw 'line 102,52 102,160' \
  -draw 'line 142,52 142,160' -draw 'line 182,52 182,160' \
  -stroke '#ffd24a' -strokewidth 18 -draw 'line 40,150 206,62' \
  -stroke none -fill '#ffd24a' -draw 'roundrectangle 40,196 216,224 8,8' \
  "$master"
for size in 16 32 48 64 128 256; do
  "$CONVERT" "$master" -filter Lanczos -resize ${size}x${size} -strip PNG32:icons/velmoor-$size.png
done
"$CONVERT" icons/velmoor-256.png icons/velmoor-128.png icons/velmoor-64.png icons/velmoor-48.png \
  icons/velmoor-32.png icons/velmoor-16.png windows/velmoor.ico
