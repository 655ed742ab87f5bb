#!/bin/sh
# Seeds for the public decode and image-file facade fuzzers: small real pictures in every format
# and variant the built-in decoders read (JPEG samplings, progressive, restarts, Exif with a
# thumbnail; PNG colour types, depths, interlace, tRNS; BMP depths, RLE, bit fields; TIFF
# compressions, tiles, alpha; GIF, icon, WBMP), each behind the fuzzers' leading choice byte in
# eight variants.
#   fuzz/codec/make_seeds.sh <photo> <out-dir>
# Needs cjpeg (libjpeg-turbo-progs), ImageMagick and exiftool.
set -eu
photo=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert "$photo" -resize 96x72! base.ppm
convert "$photo" -resize 95x61! odd.ppm
cjpeg -quality 85 -sample 2x2 base.ppm >j420.jpg
cjpeg -sample 2x1 base.ppm >j422.jpg
cjpeg -sample 1x1 odd.ppm >j444.jpg
cjpeg -sample 1x2 base.ppm >j440.jpg
cjpeg -grayscale base.ppm >jgrey.jpg
cjpeg -progressive odd.ppm >jprog.jpg
cjpeg -restart 1 -sample 2x2 odd.ppm >jrst.jpg
cjpeg -rgb base.ppm >jrgb.jpg
exiftool -q -overwrite_original -Make=Cam -Model=X -Orientation#=6 "-DateTimeOriginal=2020:01:02 03:04:05" \
  -GPSLatitude=10.5 -GPSLatitudeRef=N j420.jpg
convert base.ppm -resize 32x24 th.jpg
cp j444.jpg jthumb.jpg
exiftool -q -overwrite_original "-ThumbnailImage<=th.jpg" -Orientation#=8 jthumb.jpg
convert base.ppm png24:p_rgb.png
convert base.ppm -alpha set -channel A -evaluate set 50% +channel png32:p_rgba.png
convert base.ppm -colors 16 png8:p_pal.png
convert base.ppm -colorspace Gray p_grey.png
convert base.ppm -interlace PNG p_inter.png
convert base.ppm -depth 16 png48:p_16.png
convert odd.ppm -transparent white -colors 20 p_trns.png
convert base.ppm bmp3:b24.bmp
convert base.ppm -alpha set bmp:b32.bmp
convert base.ppm -colors 200 -compress RLE bmp3:b_rle8.bmp
convert base.ppm -colors 16 -compress RLE bmp3:b_rle4.bmp
convert base.ppm -colors 2 bmp3:b1.bmp
convert base.ppm -define bmp:subtype=RGB565 bmp:b565.bmp
convert p_rgba.png -define bmp:subtype=ARGB4444 bmp:b4444.bmp
convert p_rgba.png -define bmp:subtype=ARGB1555 bmp:b1555.bmp
convert base.ppm -compress none t_rgb.tif
convert base.ppm -compress lzw t_lzw.tif
convert p_rgba.png -compress zip t_rgba.tif
convert p_rgba.png -define tiff:alpha=unassociated t_straight.tif
convert base.ppm -define tiff:tile-geometry=32x32 t_tile.tif
convert base.ppm -colorspace Gray t_grey.tif
convert odd.ppm -compress jpeg t_jpeg.tif
convert base.ppm -colors 64 g.gif
convert base.ppm -resize 32x32! i.ico
convert base.ppm -monochrome wbmp:w.wbmp
rm -f base.ppm odd.ppm th.jpg
for f in *; do
  i=0
  for pick in 000 051 112 153 203 244 306 347; do
    { printf "\\$pick"; cat "$f"; } >"$out/$f.$i"
    i=$((i + 1))
  done
done
