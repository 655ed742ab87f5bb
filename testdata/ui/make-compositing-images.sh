#!/usr/bin/env bash
# Regenerates the small pictures of compositing-scene.xml with ImageMagick (run from this folder):
# a 24 x 24 frame (6-pixel orange ring with a light corner, a translucent blue centre), an 8 x 8 tile
# (two colours split unevenly, so a wrong offset shows), a 6 x 6 stripe tile and a 16 x 16 round mask
# (opaque centre fading to transparent at the rim).
set -euo pipefail
convert -size 24x24 xc:'#E08020' -fill '#F0F0F0' -draw 'rectangle 0,0 5,5' \
  -fill '#602010' -draw 'rectangle 0,23 23,23' \
  \( -size 12x12 xc:'#30407080' \) -geometry +6+6 -compose Copy -composite PNG32:compositing-frame.png
convert -size 8x8 xc:'#203040' -fill '#40A0E0' -draw 'rectangle 0,0 2,7' -draw 'rectangle 0,6 7,7' \
  PNG32:compositing-tile.png
convert -size 6x6 xc:'#F0D020' -fill '#C02060' -draw 'rectangle 0,0 2,5' PNG32:compositing-stripes.png
convert -size 16x16 radial-gradient:white-black -alpha copy -channel RGB -evaluate set 100% +channel \
  PNG32:compositing-mask.png
