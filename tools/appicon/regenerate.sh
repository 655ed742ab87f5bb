#!/usr/bin/env bash
# Redraws the program's icon at every hicolor size into data/desktop/icons/hicolor (committed).
#   tools/appicon/regenerate.sh [BUILD_DIR]   (default build; the appicon target must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$build/bin/appicon" "$root/data/desktop/icons/hicolor" com.velmora.Lumetrix
# The contact sheet: every size at its own size on the dark and the light ground, then the three
# smallest enlarged (nearest pixel) to show their pixels.
icons="$root/data/desktop/icons/hicolor"
files=()
for s in 512 256 128 64 48 32 24 22 16; do files+=("$icons/${s}x${s}/apps/com.velmora.Lumetrix.png"); done
montage -background '#1f2024' -geometry +8+8 -gravity center "${files[@]}" -tile 9x1 /tmp/appicon-dark.png
montage -background '#e8e8ea' -geometry +8+8 -gravity center "${files[@]}" -tile 9x1 /tmp/appicon-light.png
convert \( "$icons/32x32/apps/com.velmora.Lumetrix.png" -filter point -resize 800% \) \
  \( "$icons/24x24/apps/com.velmora.Lumetrix.png" -filter point -resize 800% \) \
  \( "$icons/16x16/apps/com.velmora.Lumetrix.png" -filter point -resize 800% \) \
  -background '#e8e8ea' -gravity center +append /tmp/appicon-big.png
convert /tmp/appicon-dark.png /tmp/appicon-light.png /tmp/appicon-big.png -background '#e8e8ea' -gravity west \
  -append "$root/docs/app-icon-contact-sheet.png"
rm -f /tmp/appicon-dark.png /tmp/appicon-light.png /tmp/appicon-big.png
