#!/bin/sh
# Regenerates the Exif test fixtures of this folder with ImageMagick and exiftool.
#   orient-N.jpg  24x16 JPEG whose Exif (big-endian, as exiftool writes it) carries Orientation N
#   le-camera.jpg little-endian Exif with camera tags, GPS and a 16x12 JPEG thumbnail
set -e
cd "$(dirname "$0")"
rm -f orient-?.jpg le-camera.jpg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 24x16 gradient:red-blue -quality 80 "$tmp/base.jpg"
convert -size 16x12 gradient:green-white -quality 70 -strip "$tmp/thumb.jpg"
for n in 1 2 3 4 5 6 7 8; do
  exiftool -q -n -o "orient-$n.jpg" -Orientation=$n -Make=Maker -Model=CamModel "$tmp/base.jpg"
done
exiftool -q -n -o le-camera.jpg -ExifByteOrder=II -Orientation=6 -Make=LeMaker -Model="LE Model 9" \
  -Software=Tool -DateTimeOriginal="2021:03:04 05:06:07" -ExposureTime=0.01 -FNumber=2.8 -ISO=400 \
  -ExifIFD:Flash=16 -FocalLength=35 -WhiteBalance=1 -ColorSpace=1 -ExifImageWidth=24 -ExifImageHeight=16 \
  -GPSLatitudeRef=N -GPSLatitude=48.5 -GPSLongitudeRef=W -GPSLongitude=2.25 -GPSAltitudeRef=0 -GPSAltitude=120 \
  "-ThumbnailImage<=$tmp/thumb.jpg" "$tmp/base.jpg"
