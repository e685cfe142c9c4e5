#!/usr/bin/env bash
# Renders the icon PNGs and the multi-size ICO from icon.svg (needs imagemagick).
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  convert -background none -density 384 icon.svg -resize "${s}x${s}" -depth 8 -strip "PNG32:icon_${s}.png"
done
cp icon_256.png icon.png
convert icon_16.png icon_24.png icon_32.png icon_48.png icon_64.png icon_128.png icon_256.png icon.ico
