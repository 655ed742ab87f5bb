#!/bin/sh
# The spot tool on the bearded face of testdata/edit/bearded_chin.png: for each spot of the test
# BeardedChin.SpotsInTheBeardAreFilledFromTheBeardNotFromTheLipsOrBareSkin, the photo around the spot,
# the fill before the source square had to be as bright in its middle as at its edge (the pale oval
# under the lower lip), and the fill now (crops of 64 x 64 pixels, enlarged four times).
#
#   docs/spot-beard-contact-sheet.sh BEFORE AFTER
#
# BEFORE and AFTER are folders the test wrote its results into (LUMETRIX_SPOT_SHEET=FOLDER
# build-ci/tests/app_edit_tests --gtest_filter='BeardedChin.*'), built before and after the change.
set -e
before=$1
after=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
label() { convert -size "${3:-262}x28" xc:white -font DejaVu-Sans -pointsize 15 -gravity "${4:-center}" -annotate +6+0 "$1" "$2"; }
label "photo" "$work/h0.png"
label "before" "$work/h1.png"
label "now" "$work/h2.png"
convert "$work/h0.png" "$work/h1.png" "$work/h2.png" +append "$work/head.png"
rows="$work/head.png"
i=0
for spot in "265 445 10 under the lower lip" "180 420 10 on the jaw" "240 480 12 on the chin" "150 350 10 on the cheek"; do
  x=${spot%% *}
  rest=${spot#* }
  y=${rest%% *}
  rest=${rest#* }
  radius=${rest%% *}
  name=${rest#* }
  crop="64x64+$((x - 32))+$((y - 32))"
  for part in 0 1 2; do
    case $part in
      0) from="$root/testdata/edit/bearded_chin.png" ;;
      1) from="$before/$i.png" ;;
      2) from="$after/$i.png" ;;
    esac
    convert "$from" -crop "$crop" +repage -scale 400% -bordercolor white -border 3 "$work/c$part.png"
  done
  label "$name (spot at $x, $y, radius $radius)" "$work/n.png" 786 west
  convert "$work/c0.png" "$work/c1.png" "$work/c2.png" +append "$work/r.png"
  convert "$work/n.png" "$work/r.png" -append "$work/row$i.png"
  rows="$rows $work/row$i.png"
  i=$((i + 1))
done
convert $rows -background white -append "$root/docs/spot-beard-contact-sheet.png"
