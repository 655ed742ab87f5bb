#!/bin/sh
# Seeds for fuzz_tiff_decoder: small TIFF files of every compression, layout and sample kind the
# decoder reads, each behind the target's mode byte in both modes (0 full size, 1 reduced).
#   fuzz/tiff/make_seeds.sh <photo> <out-dir>
# Needs ImageMagick and libtiff's tools (tiffcp).
set -eu
photo=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert "$photo" -resize 40x30! base.ppm
convert "$photo" -resize 33x21! odd.ppm
convert base.ppm -compress none rgb.tif
convert odd.ppm -compress lzw lzw.tif
convert base.ppm -compress zip zip.tif
convert base.ppm -compress RLE packbits.tif
convert odd.ppm -compress jpeg jpeg.tif
convert base.ppm -alpha set -channel A -evaluate set 60% +channel -compress lzw rgba.tif
convert base.ppm -alpha set -channel A -evaluate set 60% +channel -define tiff:alpha=unassociated straight.tif
convert base.ppm -define tiff:tile-geometry=16x16 tiled.tif
convert base.ppm -colorspace Gray grey.tif
convert base.ppm -colorspace Gray -depth 16 grey16.tif
convert base.ppm -depth 16 rgb16.tif
convert base.ppm -colors 16 -type Palette palette.tif
convert base.ppm -monochrome -compress group4 g4.tif
convert base.ppm -monochrome -compress fax g3.tif
convert base.ppm -define tiff:rows-per-strip=4 strips.tif
convert base.ppm -endian MSB big.tif
tiffcp -c lzw:2 rgb.tif predictor.tif
convert base.ppm odd.ppm two-pages.tif
rm -f base.ppm odd.ppm
for f in *.tif; do
  for mode in 0 1; do
    { printf "\\$mode"; cat "$f"; } >"$out/${f%.tif}.$mode"
  done
done
