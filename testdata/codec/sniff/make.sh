#!/usr/bin/env bash
# Regenerates the 7 x 5 sniffing fixtures with standard tools (ImageMagick 6, cjpeg, tiffcp, gzip).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
src="$tmp/rgb.ppm"
convert -size 7x5 gradient:red-blue -depth 8 "$src"
alpha=(-alpha set -channel A -evaluate set 50% +channel)

convert "$src" BMP3:rgb24.bmp                          # 40-byte header, 24 bits
convert "$src" -flip -type Palette BMP3:pal8.bmp       # 40-byte header, 4 bits
convert "$src" BMP2:core.bmp                           # 12-byte core header
convert "$src" "${alpha[@]}" BMP:v5.bmp                # 124-byte header, 32 bits
cjpeg -quality 80 "$src" > base.jpg                    # baseline
cjpeg -progressive "$src" > prog.jpg                   # progressive
convert "$src" -colorspace Gray -depth 8 pgm:- | cjpeg -grayscale > grey.jpg
convert "$src" -colorspace CMYK -quality 80 cmyk.jpg   # four components
convert "$src" -depth 16 PNG48:rgb16.png
convert "$src" "${alpha[@]}" PNG32:rgba.png
convert "$src" -colors 4 PNG8:pal.png
convert "$src" -colorspace Gray "${alpha[@]}" PNG:greya.png
convert "$src" -compress none tiff:rgb-le.tif
tiffcp -B rgb-le.tif rgb-be.tif                        # big-endian copy
convert "$src" -colorspace Gray -depth 8 -compress none tiff:grey.tif
convert "$src" -colorspace Gray "${alpha[@]}" -compress none tiff:greya.tif
convert "$src" -colors 8 gif:one.gif
convert "$src" \( "$src" -negate \) -colors 8 gif:anim.gif
convert "$src" -resize '16x16!' ico:icon.ico
convert "$src" -resize '16x16!' cur:cursor.cur
convert "$src" -monochrome wbmp:mono.wbmp
printf '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"><rect width="7" height="5" fill="red"/></svg>\n' > drawing.svg
gzip -9 -n -c drawing.svg > drawing.svgz
