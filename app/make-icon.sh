#!/bin/sh
# Draws the application icon KELVOimport.ico (a document dropping into a tray
# on the header blue) with ImageMagick. Run once; the result is committed.
set -eu
cd "$(dirname "$0")"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
convert -size 256x256 xc:none \
  -fill '#1464BE' -draw 'roundrectangle 8,8 248,248 44,44' \
  -fill '#FFFFFF' -draw 'polygon 78,30 156,30 188,62 188,150 78,150' \
  -fill '#BFD9F2' -draw 'polygon 156,30 156,62 188,62' \
  -stroke '#1464BE' -strokewidth 9 -draw 'line 98,78 166,78' -draw 'line 98,102 166,102' -draw 'line 98,126 140,126' \
  -stroke none -fill '#87CEEB' -draw 'polygon 128,148 166,148 166,170 190,170 147,210 104,170 128,170' \
  -fill '#FFFFFF' -draw 'roundrectangle 40,196 216,226 10,10' \
  "$TMP/icon.png"
for s in 16 24 32 48 64; do convert "$TMP/icon.png" -resize ${s}x${s} "$TMP/icon-$s.png"; done
convert "$TMP/icon-16.png" "$TMP/icon-24.png" "$TMP/icon-32.png" "$TMP/icon-48.png" "$TMP/icon-64.png" "$TMP/icon.png" KELVOimport.ico
