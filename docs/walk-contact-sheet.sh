#!/usr/bin/env bash
# The photographer's walk (app/mainwnd/tests/WalkDisplayTest.cpp) as a contact sheet: the walk's
# screen captures in order, three a row, each labelled with its step. Run the walk with
# LUMETRIX_CONTACT_SHEET set (on a display of 1280 x 1024; the captures are named walk-wm-gl-*,
# walk-wm-sw-* under openbox, walk-bare-gl-*, walk-bare-sw-* in a bare X server, by device), then:
#   docs/walk-contact-sheet.sh docs/walk-contact-sheet.png <captures folder> walk-wm-gl-
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 <out.png> <captures folder> <prefix>" >&2; exit 2; }
out=$1
folder=$2
prefix=$3
shots=("$folder/$prefix"*.png)
[ -e "${shots[0]}" ] || { echo "no captures $folder/$prefix*.png" >&2; exit 1; }
montage "${shots[@]}" -tile 5x -geometry 320x256+5+5 -background '#101012' -fill '#e8e8ea' \
  -font DejaVu-Sans -pointsize 13 -set label '%t' "$out"
