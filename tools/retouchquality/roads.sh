#!/usr/bin/env bash
# The application's export (LumetrixEdit --FolderExport) beside the retouch program on the same
# photos with every preset style, measured against the export with no effect (the same save):
#   tools/retouchquality/roads.sh <work dir> <photo>...      (BIN_DIR: the programs, default build/bin)
# Photos smaller than the program takes (480 pixels) are scaled up first, as on the contact sheets;
# "grey:" and "sepia:" before a photo's path add a greyscale or sepia copy of it instead. Writes
# <work dir>/src (the photos as both roads read them), export-<style>/ and retouch-<style>/, and
# prints per photo and style the line of retouchroads (faces, pixels changed outside the faces' skin
# by the export and by retouch, the change maps' correlation, chroma added over the faces by each,
# share of the faces' area tinted by each), then the means per style. COMPARE_ONLY=1 measures the
# outputs of an earlier run again.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <work dir> <photo>..." >&2; exit 2; }
work=$1
shift
bin=${BIN_DIR:-build/bin}
tools=${TOOLS_DIR:-$bin}  # where retouchroads is
mkdir -p "$work/src" "$work/home"
for arg in "$@"; do
  [ "${COMPARE_ONLY:-0}" = 1 ] && break
  kind=plain
  photo=$arg
  case $arg in grey:*) kind=grey photo=${arg#grey:} ;; sepia:*) kind=sepia photo=${arg#sepia:} ;; esac
  name="$(basename "$(dirname "$photo")")-$(basename "${photo%.*}")"
  case $kind in
    grey) convert "$photo" -resize '640x640<' -colorspace Gray -type TrueColor -quality 95 "$work/src/$name-grey.jpg" ;;
    sepia) convert "$photo" -resize '640x640<' -sepia-tone 80% -quality 95 "$work/src/$name-sepia.jpg" ;;
    *) convert "$photo" -resize '640x640<' -quality 95 "$work/src/$name.jpg" ;;
  esac
done
# The null style: every effect of a preset switched off.
sed 's/^\(Total\)\{0,1\}Enable=1/\1Enable=0/; s/^EnableSkinClear=1/EnableSkinClear=0/; s/^EnableCleanup=1/EnableCleanup=0/; s/^EnableMakeup=1/EnableMakeup=0/' \
  "$bin/PresetStyle/natural.ini" > "$work/null.ini"
styles=()
for ini in "$bin"/PresetStyle/*.ini; do styles+=("$(basename "${ini%.ini}")"); done
export_run() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/c" XDG_DATA_HOME="$work/home/d" XDG_RUNTIME_DIR="$work/home" \
    "$bin/LumetrixEdit" --FolderExport --src="$work/src" --dest="$work/export-$1" --param="$2" >"$work/export-$1.log" 2>&1 || true
  rm -rf "$work/home/d" "$work/home/c"  # each run starts without the library of the one before
}
if [ "${COMPARE_ONLY:-0}" != 1 ]; then
  export_run null "$work/null.ini"
  for style in "${styles[@]}"; do export_run "$style" "$bin/PresetStyle/$style.ini"; done
  for style in "${styles[@]}"; do
    mkdir -p "$work/retouch-$style"
    for photo in "$work"/src/*.jpg; do
      "$bin/retouch" --quiet --quality 90 "$photo" "$work/retouch-$style/$(basename "$photo")" --style "$style" \
        2>>"$work/retouch-$style.log" || true
    done
  done
fi
for style in "${styles[@]}"; do
  for photo in "$work"/src/*.jpg; do
    n=$(basename "$photo")
    e="$work/export-$style/$n" r="$work/retouch-$style/$n" z="$work/export-null/$n"
    # A road that wrote nothing (no face found) left the photo as it was: its null run.
    [ -e "$e" ] || e=$z
    [ -e "$r" ] || r=$z
    [ -e "$z" ] || continue
    echo "$style ${n%.jpg} $("$tools/retouchroads" "$photo" "$z" "$e" "$r" 2>/dev/null || echo failed)"
  done
done | tee "$work/roads.txt"
echo "style photos outside-export outside-retouch correlation | monochrome photos: chroma-export chroma-retouch tinted-export tinted-retouch (count)"
awk '$3 != "failed" {n[$1]++; a[$1]+=$4; b[$1]+=$5; c[$1]+=$6}
     ($2 ~ /-grey$|-sepia$/ || $2 ~ /marc$|sean$|profile-picture-[456]$/) && $3 != "failed" {m[$1]++; x[$1]+=$7; y[$1]+=$8; p[$1]+=$9; q[$1]+=$10}
     END {for (s in n) printf "%s %d %.4f %.4f %.3f | %.3f %.3f %.4f %.4f (%d)\n", s, n[s], a[s]/n[s], b[s]/n[s],
          c[s]/n[s], m[s] ? x[s]/m[s] : 0, m[s] ? y[s]/m[s] : 0, m[s] ? p[s]/m[s] : 0, m[s] ? q[s]/m[s] : 0, m[s]}' "$work/roads.txt"
