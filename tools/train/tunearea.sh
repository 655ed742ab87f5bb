#!/bin/sh
# Tunes the assembly-time strictness of the area's blocks (buildarea --stricter) on the held-out
# photos, without training again: coordinate descent over groups of slots, keeping the false faces
# per photo at or below a bound and taking the highest upright recall.
#
#   tools/train/tunearea.sh [-b BUILD_DIR] [-c CACHE] [-d BLOCKS_DIR] [-f MAX_FALSE] [-g GROUPS]
#                           [-s STEPS] [-p PASSES] [-j N] [-r RECORD] [-m MANIFEST] [-t SPLIT] [-k]
#
#   -b DIR    build folder with bin/buildarea, bin/detecteval and tests/engine_detect_tests (default build)
#   -c DIR    training-data cache (default as trainarea.sh)
#   -d DIR    the blocks and their plan.txt, as trainarea.sh leaves them (default CACHE/area)
#   -f X      most false faces per photo allowed (default 0.310); "hog": as many as dlib's HOG
#             detector makes on the same photos (measured first, detecteval --only hog)
#   -g LIST   the groups tuned, space-separated; the names of a group (comma-separated) share one
#             value (default "view0 view11 view3,view5,view7,view14 vr0 vr3,vr5,vr7")
#   -s LIST   the steps tried around a group's value (default "-0.3 -0.2 -0.1 0.1 0.2")
#   -p N      passes over the groups at most (default 3; stops once no group moves any more)
#   -j N      evaluations run at once (default 4)
#   -r FILE   the record of every point (default BLOCKS_DIR/tune.tsv)
#   -m FILE   the manifest measured on (default CACHE/manifest.tsv; with -t tune, CACHE/manifest-split3.tsv)
#   -t SPLIT  the split measured (detecteval --split; default heldout). Never test: the test split
#             chooses nothing
#   -k        leave the best area in engine/detect/ModelArea.cpp (default: the file is restored)
#
# A point is better when its recall is higher, or equal with fewer false faces. A point that would
# become the best must also pass the engine's real-photo tests (exactly one face in each photo,
# upright and turned), or it is recorded as refused. The best values are written to
# BLOCKS_DIR/plan-tuned.txt (plan.txt with its third field replaced).
#
# Each point rewrites engine/detect/ModelArea.cpp and relinks detecteval, whose copy then runs
# alone; so nothing else may build in this tree while the sweep runs.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
blocks=
maxfalse=0.310
groups="view0 view11 view3,view5,view7,view14 vr0 vr3,vr5,vr7"
steps="-0.3 -0.2 -0.1 0.1 0.2"
passes=3
jobs=4
record=
keep=0
manifest=
split=heldout
while getopts b:c:d:f:g:s:p:j:r:m:t:k opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    d) blocks=$OPTARG ;;
    f) maxfalse=$OPTARG ;;
    g) groups=$OPTARG ;;
    s) steps=$OPTARG ;;
    p) passes=$OPTARG ;;
    j) jobs=$OPTARG ;;
    r) record=$OPTARG ;;
    m) manifest=$OPTARG ;;
    t) split=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n 6,23p "$0" >&2; exit 2 ;;
    esac
done
[ -n "$blocks" ] || blocks=$cache/area
case $split in
test) echo "-t test: the test split is only reported, never tuned on" >&2; exit 2 ;;
train | heldout | tune) ;;
*) echo "-t $split: a split is train, heldout or tune" >&2; exit 2 ;;
esac
if [ -z "$manifest" ]; then
    if [ "$split" = tune ]; then manifest=$cache/manifest-split3.tsv; else manifest=$cache/manifest.tsv; fi
fi
[ -f "$manifest" ] || { echo "$manifest is missing" >&2; exit 1; }
[ -n "$record" ] || record=$blocks/tune.tsv
case $build in /*) ;; *) build=$root/$build ;; esac
case $jobs in '' | *[!0-9]* | 0) echo "-j needs a positive number" >&2; exit 2 ;; esac
case $passes in '' | *[!0-9]* | 0) echo "-p needs a positive number" >&2; exit 2 ;; esac
[ -f "$blocks/plan.txt" ] || { echo "$blocks/plan.txt is missing: train the blocks first (trainarea.sh)" >&2; exit 1; }
for t in bin/buildarea bin/detecteval tests/engine_detect_tests; do
    [ -x "$build/$t" ] || { echo "$build/$t is missing: build first" >&2; exit 1; }
done
for g in $groups; do
    for n in $(echo "$g" | tr ',' ' '); do
        grep -q "^$n|" "$blocks/plan.txt" || { echo "$n is not in $blocks/plan.txt" >&2; exit 1; }
    done
done

source=$root/engine/detect/ModelArea.cpp
work=$(mktemp -d "${TMPDIR:-/tmp}/tunearea.XXXXXX")
cp "$source" "$work/original.cpp"
restore() {
    if [ "$keep" = 1 ] && [ -f "$work/best.cpp" ]; then
        cp "$work/best.cpp" "$source"
    else
        cp "$work/original.cpp" "$source"
    fi
    cmake --build "$build" -j 3 --target detecteval engine_detect_tests > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap restore EXIT
trap 'exit 130' INT TERM

# The values: one line "name value" per block of the plan.
awk -F '|' '{ print $1, $3 }' "$blocks/plan.txt" > "$work/best.values"

# value NAME FILE: the value of a block in a values file.
value() { awk -v n="$1" '$1 == n { print $2 }' "$2"; }

# with FILE GROUP VALUE: FILE with every name of GROUP set to VALUE.
with() {
    awk -v g="$2" -v v="$3" 'BEGIN { n = split(g, a, ","); for (i = 1; i <= n; i++) m[a[i]] = 1 }
        { if ($1 in m) $2 = v; print }' "$1"
}

# settings FILE: the values as one word list (for the record).
settings() { awk '{ printf "%s%s=%s", (NR > 1 ? " " : ""), $1, $2 }' "$1"; }

# assemble VALUES CPP: writes the area of those values as the engine's source.
assemble() {
    values=$1 cpp=$2
    set --
    while IFS='|' read -r name slot _; do
        set -- "$@" --stricter "$(value "$name" "$values")" "--${slot%%:*}" "${slot#*:}" "$blocks/$name.bin"
    done < "$blocks/plan.txt"
    "$build/bin/buildarea" --out "$work/area.bin" --cpp "$cpp" "$@" > /dev/null
}

# prepare ID VALUES: assembles the point and keeps a detecteval built with it.
prepare() {
    assemble "$2" "$work/$1.cpp"
    cp "$work/$1.cpp" "$source"
    cmake --build "$build" -j 3 --target detecteval > "$work/$1.build" 2>&1 ||
        { cat "$work/$1.build" >&2; exit 1; }
    cp "$build/bin/detecteval" "$work/$1.eval"
}

# The last summary line of detecteval: found recall false false/photo.
measure() {
    "$work/$1.eval" --split "$split" --negatives --only ours "$manifest" 2>&1 |
        awk '$1 == "ours" { print $2, $3, $4, $5; exit }' > "$work/$1.result"
    rm -f "$work/$1.eval"
}

# realphoto ID: the engine's real-photo tests with the point's area. The pinned face lists
# (FaceListsMatchTheRecordedOnes) are left out: any other area changes them; once an area is
# chosen, LUMETRIX_RECORD_GOLDEN=1 records them again.
realphoto() {
    cp "$work/$1.cpp" "$source"
    cmake --build "$build" -j 3 --target engine_detect_tests > "$work/$1.build" 2>&1 || { cat "$work/$1.build" >&2; exit 1; }
    "$build/tests/engine_detect_tests" --gtest_filter='DetectorPhotos.*-DetectorPhotos.FaceListsMatchTheRecordedOnes' > "$work/$1.test" 2>&1
}

# better "R F" "R F": whether the first (recall, false faces) beats the second.
better() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " ");
    exit !(x[1] > y[1] || (x[1] == y[1] && x[2] < y[2])) }'; }

# The bound from the HOG peer on the same photos: its false faces per photo.
if [ "$maxfalse" = hog ]; then
    maxfalse=$("$build/bin/detecteval" --split "$split" --negatives --only hog "$manifest" 2>&1 |
        awk '$1 == "dlib-hog" { print $5; exit }')
    case $maxfalse in '' | *[!0-9.]*) echo "detecteval gave no HOG result" >&2; exit 1 ;; esac
    echo "bound: dlib HOG's $maxfalse false faces a photo on the $split split"
fi
case $maxfalse in '' | *[!0-9.]*) echo "-f $maxfalse: a number of false faces per photo, or hog" >&2; exit 2 ;; esac

[ -f "$record" ] || printf '#pass\tgroup\tvalue\tfound\trecall\tfalse\tfalse/photo\toutcome\tsettings\n' > "$record"
echo "record: $record"

prepare start "$work/best.values"
measure start
set -- $(cat "$work/start.result")
[ $# = 4 ] || { echo "detecteval gave no result" >&2; exit 1; }
best="$2 $3"
# A start above the bound, or one that fails the real-photo tests, is beaten by any point that
# passes.
start=start
if awk -v f="$4" -v m="$maxfalse" 'BEGIN { exit !(f > m + 1e-9) }'; then
    best="-1 0" start=start-too-many-false
elif ! realphoto start; then
    best="-1 0" start=start-fails-real-photos
fi
cp "$work/start.cpp" "$work/best.cpp"
printf '0\t-\t-\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$start" "$(settings "$work/best.values")" >> "$record"
echo "start: recall $2, $3 false ($4 a photo)"

# Descent stops at the group that last moved once every other group has been tried since.
pass=1
last=
while [ "$pass" -le "$passes" ]; do
    for g in $groups; do
        if [ "$g" = "$last" ]; then break 2; fi
        first=${g%%,*}
        now=$(value "$first" "$work/best.values")
        ids=
        for s in $steps; do
            # A value "D,N:E" (buildarea --stricter) moves D and keeps its later stages' E.
            v=$(awk -v a="$now" -v b="$s" 'BEGIN { i = index(a, ","); printf "%.2f%s", a + b, i ? substr(a, i) : "" }')
            id=p$pass-$(echo "$g" | tr ',' '_')-$v
            with "$work/best.values" "$g" "$v" > "$work/$id.values"
            prepare "$id" "$work/$id.values"
            ids="$ids $id"
        done
        # Every candidate of the group is measured at once.
        for id in $ids; do echo "$id"; done | xargs -P "$jobs" -I{} sh -c '
            "$0" --split "$3" --negatives --only ours "$1" 2>&1 | awk '"'"'$1 == "ours" { print $2, $3, $4, $5; exit }'"'"' > "$2/{}.result"
            rm -f "$2/{}.eval"' "$work/{}.eval" "$manifest" "$work" "$split"
        winner=
        for id in $ids; do
            # The value follows the group in the id; a negative one brings its own "-".
            v=${id#p"$pass"-"$(echo "$g" | tr ',' '_')"-}
            set -- $(cat "$work/$id.result")
            [ $# = 4 ] || { echo "detecteval gave no result for $id" >&2; exit 1; }
            outcome=worse
            if awk -v f="$4" -v m="$maxfalse" 'BEGIN { exit !(f > m + 1e-9) }'; then
                outcome=too-many-false
            elif better "$2 $3" "$best"; then
                if realphoto "$id"; then
                    outcome=best
                    best="$2 $3"
                    winner=$id
                else
                    outcome=fails-real-photos
                fi
            fi
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$pass" "$g" "$v" "$1" "$2" "$3" "$4" "$outcome" \
                "$(settings "$work/$id.values")" >> "$record"
            echo "pass $pass $g=$v: recall $2, $3 false ($4 a photo) $outcome"
        done
        if [ -n "$winner" ]; then
            cp "$work/$winner.values" "$work/best.values"
            cp "$work/$winner.cpp" "$work/best.cpp"
            last=$g
        elif [ "$pass" = 1 ] && [ -z "$last" ] && [ "$g" = "${groups##* }" ]; then
            break 2
        fi
        for id in $ids; do [ "$id" = "$winner" ] || rm -f "$work/$id.cpp"; done
    done
    pass=$((pass + 1))
done

awk -v OFS='|' 'FNR == NR { v[$1] = $2; next } { $3 = v[$1]; print }' \
    FS=' ' "$work/best.values" FS='|' "$blocks/plan.txt" > "$blocks/plan-tuned.txt"
if [ "$best" = "-1 0" ]; then
    echo "no point within $maxfalse false faces a photo that passes the real-photo tests"
else
    echo "best: recall ${best% *}, ${best#* } false; values in $blocks/plan-tuned.txt"
fi
