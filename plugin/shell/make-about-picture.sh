#!/usr/bin/env bash
# Draws the filter module's about picture (451 x 172, 24-bit BMP) from the program's own icon:
# the icon on the left, the product's name above the version line, the lighter band the version is
# drawn on and the plain ground of the notice line. Run from anywhere; writes plugin/shell/AboutBox.bmp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
icon="$root/data/desktop/icons/hicolor/128x128/apps/com.velmora.Lumetrix.png"
convert -size 451x172 xc:'rgb(186,193,198)' \
  -fill 'rgb(200,207,212)' -draw 'rectangle 126,66 450,98' \
  -fill 'rgb(77,141,255)' -draw 'rectangle 0,0 450,5' \
  \( "$icon" \) -geometry +0+24 -composite \
  -font DejaVu-Sans-Bold -pointsize 34 -fill 'rgb(37,37,37)' -annotate +131+50 'Lumetrix+' \
  -font DejaVu-Sans -pointsize 13 -fill 'rgb(70,74,80)' -annotate +133+118 'Portrait retouching for your image editor' \
  -alpha off -type TrueColor BMP3:"$root/plugin/shell/AboutBox.bmp"
