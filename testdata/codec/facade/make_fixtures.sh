#!/bin/sh
# Regenerates the image file facade's fixtures with ImageMagick and exiftool.
#   orient-N.jpg  stored so that, turned by its Exif Orientation N, it shows the 48x32 upright
#                 picture: red top left, green top right, blue bottom left, white bottom right
#                 (stored 32x48 for N = 5 to 8)
#   source.jpg    a 64x48 photo of the same picture with camera Exif, a thumbnail of other
#                 content (solid yellow), an XMP title and a small ICC colour profile
set -e
cd "$(dirname "$0")"
rm -f orient-?.jpg source.jpg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert \( -size 24x16 xc:red -size 24x16 xc:lime +append \) \
        \( -size 24x16 xc:blue -size 24x16 xc:white +append \) -append "$tmp/upright.png"
# The stored picture is the upright one undone by the orientation's display turn.
undo() {
  case $1 in
    1) echo "" ;; 2) echo "-flop" ;; 3) echo "-rotate 180" ;; 4) echo "-flip" ;;
    5) echo "-transpose" ;; 6) echo "-rotate 270" ;; 7) echo "-transverse" ;; 8) echo "-rotate 90" ;;
  esac
}
for n in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2046
  convert "$tmp/upright.png" $(undo $n) -sampling-factor 1x1 -quality 95 "$tmp/o$n.jpg"
  exiftool -q -n -o "orient-$n.jpg" -Orientation=$n "$tmp/o$n.jpg"
done

# A minimal display profile: the 128-byte header and one tag, the media white point.
{
  printf '\000\000\000\244lcms\002\020\000\000mntrRGB XYZ '
  printf '\007\351\000\014\000\017\000\000\000\000\000\000acspAPPL\000\000\000\000'
  printf 'none\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
  printf '\000\000\366\326\000\001\000\000\000\000\323\055lmtx'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000'
  printf '\000\000\000\001wtpt\000\000\000\220\000\000\000\024'
  printf 'XYZ \000\000\000\000\000\000\366\326\000\001\000\000\000\000\323\055'
} > "$tmp/tiny.icc"
convert -size 16x12 xc:yellow -quality 90 -strip "$tmp/thumb.jpg"
convert "$tmp/upright.png" -resize 64x48! -sampling-factor 1x1 -quality 95 "$tmp/src.jpg"
exiftool -q -n -o source.jpg -Orientation=1 -Make=FacadeMaker -Model="Facade Cam 2" -Software=CamFirmware \
  -DateTimeOriginal="2009:07:14 18:05:33" -ExposureTime=0.004 -FNumber=4 -ISO=200 -ExifIFD:Flash=1 \
  -FocalLength=50 -MeteringMode=5 -ExposureProgram=2 -ExposureMode=0 -WhiteBalance=0 -ColorSpace=1 \
  -Contrast=1 -Saturation=2 -ExposureCompensation=-0.5 -BrightnessValue=7.25 \
  -GPSLatitudeRef=S -GPSLatitude=33.5 -GPSLongitudeRef=E -GPSLongitude=151.25 -GPSAltitudeRef=0 -GPSAltitude=12 \
  -XMP-dc:Title="Facade XMP title" "-ICC_Profile<=$tmp/tiny.icc" "-ThumbnailImage<=$tmp/thumb.jpg" "$tmp/src.jpg"
