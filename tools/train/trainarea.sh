#!/bin/sh
# Trains every cascade of the detector's model area and assembles the area.
#
#   tools/train/trainarea.sh [-j N] [-b BUILD_DIR] [-c CACHE] [-o OUT_DIR] [-q]
#
#   -j N      cascades trained at once (default 4; each uses one thread)
#   -b DIR    build folder with bin/traincascade and bin/buildarea (default build)
#   -c DIR    training-data cache (default ${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-~/.cache}/lumetrix-train})
#   -o DIR    where the blocks, logs and area.bin go (default CACHE/area)
#   -s FILE   also write the area as the engine's source (engine/detect/ModelArea.cpp)
#   -n NAMES  train only these cascades of the plan (comma-separated, e.g. view0,vr0), no area
#   -q        quick settings (few stages' worth of mining; for trying the pipeline)
#   -u OPTS   extra traincascade options for the upright blocks (views 0, 9, 11, VR0, VR9), after the
#             plan's own (a later option wins): for trying another recipe on them (the face
#             photos whose backgrounds view 11 takes negatives from: OUT_DIR/backgrounds.tsv)
#   -r OPTS   the same for the rolled blocks (views 3, 5, 7, 12, 14 and VR1, VR3, VR5, VR7)
#
# Which slot serves what (roll angles counter-clockwise as seen on screen, the direction in which
# the detector's second roll family is turned by 90 degrees):
#
#   view 0, 11          upright faces
#   views 3/4, 7/8, 14/15   first block rolled +30 degrees, its mirror -30
#   views 5/6           first block rolled -30 degrees, its mirror +30
#   VR0                 upright
#   VR3/4, VR5/6        first +30, mirror -30
#   VR7/8               first -30, mirror +30
#   views 12/13, VR1/2  first block rolled +15 degrees, its mirror -15: heads tilted between what
#                       the upright views (up to about 6 degrees) and the rolled ones (30) have seen;
#                       they report an upright face, view 12's box as view 11's is (not enlarged)
#   views 9/10, VR9/10  a second upright pair, view 0's and VR0's recipes with the room of these
#                       larger slots (20 and 21 stages); view 9's boxes are enlarged as view 0's
#   views 1/2: the detector's profile views. The collection holds almost no turned heads (the
#       second teacher's poses: 24 of 1,098 training faces at 20 degrees of yaw or more), so they
#       accept no window (--reject-all) rather than repeat the upright views with more false hits.
#       View 1 trained on frontal training faces turned by 25 to 50 degrees (turnfaces.py) found
#       at most 2 more of the tuning split's 19 faces at 15 degrees of yaw or more, and only at
#       strictness values that let many more false faces through (docs/detector-eval.md, "Views
#       1/2 trained on turned heads"), so the slot still accepts no window. Trained on whole heads
#       turned (turnfaces.py --whole-head: the outline, hair and ears turn with the face) it found
#       none more, verified by VR1/2 or by VR0 and with or without the plain second look (the
#       sections "Views 1/2 trained on whole turned heads" and the one after it).
#
# Windows: the views are trained on the face box itself (view 11 on 1.1 times the box). The
# detector enlarges by 1.1 the groups and candidates of sub-views below 11 (a group holding one
# view 0 hit counts as view 0) when it accepts or verifies them before its last pass, and once more
# in the result; view 11's are never enlarged. On the held-out photos the matched faces come out
# 1.11 times the true box on average (view 11's groups 1.06, groups with a view 0 hit 1.16, a
# candidate verified in the last pass 1.1 times its window), centred within 1% of the side: each
# side is off by 9% of the box side on average, 19% at the 90th percentile. Smaller windows shrink
# that (view 0 on 0.95 times the box: 8.5% / 16%, on 0.9: 8% / 16%, on 0.83: 8% / 15%; view 11 on
# the box: 9% / 18%, its groups then 0.92 to 0.98 times the box) but cost recall or false faces
# (0.83: 0.36 false faces a photo; view 11 on the box: recall 0.66), and the faces found near a
# block's reach change from one training to the next (view 0 on 0.9 with another seed: recall
# 0.60), so the plan keeps the box.
#
# Negatives: the negative photos, and for some blocks (--turned-negatives) every face photo turned
# by a quarter either way: faces on their side must not fire the upright and rolled views, or the
# detector would settle on the wrong roll family. The plan below is the one the built-in area was
# made with; retraining view 0 with turned negatives did not lower its false faces on the held-out
# photos, so it is used where it helped.
#
# The families turned by 90 and 270 degrees use the same blocks: the kernels turn the sample
# positions and rectangles. Rolled views are trained on rotated samples (traincascade --rotate; a
# positive angle there turns the window clockwise, so a face rolled +30 is cut with --rotate -30).
set -eu

jobs=4
build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
out=
source=
only=
quick=0
extra=
rolled=
while getopts j:b:c:o:s:n:u:r:q opt; do
    case $opt in
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    o) out=$OPTARG ;;
    s) source=$OPTARG ;;
    n) only=$OPTARG ;;
    q) quick=1 ;;
    u) extra=$OPTARG ;;
    r) rolled=$OPTARG ;;
    *) sed -n 3,17p "$0" >&2; exit 2 ;;
    esac
done
[ -n "$out" ] || out=$cache/area
# The cascades' options are passed on as words (xargs, unquoted lists of manifests).
case "$cache$out$build" in
*[[:space:]]*) echo "the cache, -o and -b folders must have no blanks in their paths: '$cache' '$out' '$build'" >&2; exit 2 ;;
esac
case $jobs in '' | *[!0-9]* | 0) echo "-j needs a positive number" >&2; exit 2 ;; esac
train=$build/bin/traincascade
buildarea=$build/bin/buildarea
for t in "$train" "$buildarea"; do
    [ -x "$t" ] || { echo "$t is missing: build the tools first" >&2; exit 1; }
done

# Positives: the collection's manifest with the teacher's labels (held-out rows are never read).
# When the second teacher's manifest is there, its boxes (those both teachers agree on, and turned
# faces only it finds) replace the first teacher's rows.
[ -f "$cache/manifest-labelled.tsv" ] || { echo "$cache/manifest-labelled.tsv is missing: collect and label first" >&2; exit 1; }
mkdir -p "$out"
positives="--positives $cache/manifest-labelled.tsv"
if [ -f "$cache/manifest-teacher2.tsv" ]; then
    # The other rows of the labelled manifest, with their paths made absolute.
    awk -F '\t' -v OFS='\t' -v dir="$cache" '/^#/ || $3 == "teacher" { next } { if (substr($1, 1, 1) != "/") $1 = dir "/" $1; print }' \
        "$cache/manifest-labelled.tsv" > "$out/manifest-other.tsv"
    # The second teacher's rows of photos the collection still lists for training (a photo
    # withdrawn from training since that teacher ran stays out).
    awk -F '\t' -v OFS='\t' -v dir="$cache" '
        FNR == NR { if ($2 == "train") keep[$1] = 1; next }
        /^#/ || !($1 in keep) { next }
        { $1 = dir "/" $1; print }' "$cache/manifest.tsv" "$cache/manifest-teacher2.tsv" > "$out/manifest-teacher2.tsv"
    positives="--positives $out/manifest-other.tsv --positives $out/manifest-teacher2.tsv"
fi
# The training face photos with every face any teacher or the collection boxed
# (tools/train/backgrounds.py, which also reads the doubtful boxes of manifest-mask.tsv): view 11
# takes its negatives from their backgrounds too (hair, hands, clothes, rooms around faces).
python3 "$(dirname "$0")/backgrounds.py" "$cache" > "$out/backgrounds.tsv"
negatives=
for m in "$cache"/manifest-negatives*.tsv; do
    [ -f "$m" ] && negatives="$negatives --negatives $m"
done

if [ "$quick" = 1 ]; then
    common="--threads 1 --copies 2 --mine-attempts 200000 --pool 100"
else
    common="--threads 1 --copies 4 --pool 150 --negatives-per-stage 3000 --blur 0.3 --jpeg 0.3 --mine-attempts 30000000 --verbose"
fi

# name | slot | stricter | options (the longest first). "stricter" raises the thresholds of the
# stages after the pre-test when the area is assembled (score units, buildarea --stricter): chosen on
# the held-out photos, it trades a few hits for far fewer false faces, and fewer false faces in the
# turned families keep the detector's scan on the family that holds the real ones. The rolled
# views, which the held-out photos need least, are held strictest. The values come from
# tools/train/tunearea.sh (its points: tools/train/tune-record.tsv). Retraining view 0 or VR0 with a
# per-stage hit rate of 0.999 (with 4 or 8 copies a face, or a false-alarm target of 0.3) gave
# blocks none of which reached this plan's recall within 0.310 false faces a photo, so the plan
# keeps 0.997. Thinning the talking-head clips to 40 frames a folder with 8 copies of each aligned
# crop, and stronger augmentation (roll jitter 10 to 12 degrees, wider scale and shift jitter, gamma,
# one-sided lighting, noise, low resolution), each gave upright blocks that stayed below the plan's
# recall within 0.310 false faces a photo (tools/train/recipe-record.tsv; retrained with this plan
# the blocks come out the same as the ones they were compared with), so the upright recipe stays as
# it is. More distinct photos did help: the upright blocks retrained on the cache with the npm clips
# and stills and the Debian sample albums reach 0.793 at 0.310 false faces a photo with the values
# below (was 0.736). Trained again on the re-collected cache, the plan's recipe finds no point
# within 0.310 false faces a photo that passes the engine's real-photo tests: one training differs
# from the next by more than most recipe changes gain. Negatives from the face photos' backgrounds
# with more mining (-u "--backgrounds ... --mine-attempts 80000000") gave 0.793 at 0.214 on that
# cache, but on the cache with the photo negatives added the same recipe stayed below 0.64, and
# with a wider feature search its rectangles fail the real-photo tests (tools/train/recipe-record.tsv,
# rows g0 to g8). View 11 finds almost every face the detector reports, and most of its false faces
# came from the detector's lighting-normalised pass, which no block had been trained for: view 11
# now also learns from the negatives as that pass shows them (--normalised ...
# --normalised-negatives-only), from the face photos' backgrounds and from face photos turned on
# their side, with a wider feature search and more mining. With the earlier view 0 and VR0 that
# gives 0.851 at 0.286 false faces a photo (was 0.793 at 0.310); view 0 and VR0 trained the same
# way did not add to it (rows t1 and n2 of the record). View 11 and VR0 now keep 0.999 of their
# positives a stage (up to 120 features), VR0 with view 11's negatives: 0.862 at 0.262 (rows s1 and
# s8). The same view 11 recipe with another seed gave 0.805, so much of that is this training's luck.
# View 11's stages from 15 on learn from the fewest negatives (mining runs out after stage 12) and let
# most false faces through: holding them at 0.2 while the others stayed at -0.3 ("-0.30,15:0.20",
# buildarea --stricter D,N:E) kept every face and dropped 3 of the 11 false ones.
# View 11's tables overfitted its few faces: of fresh jitters of its own training faces it kept 0.82,
# against 0.98 of the windows it was trained on. Smoothing each feature's bin weights before the
# table is filled (--smooth 2) keeps 0.90 of them, and held at 0.2 (0.3 from stage 15) that block
# finds 76 faces at 3 false ones (was 75 at 8; rows s19 of the record).
# The area's lighting table is the shadow-lifting one (buildarea's own: each pixel moves 0.4 of
# the way its neighbourhood lies from mid-grey). With the same blocks it finds 78
# faces at 3 false ones (the table derived from the photos: 76 at 3), and more at every face scale
# and turned by 90 and 270 degrees (tools/train/tune-record.tsv, the lighting rows). The blocks'
# normalised negatives keep the table derived from the photos (--normalised MANIFEST): VR0
# trained on negatives made with the shift table did no better (recipe record, row s30).
# View 11 now also sees its faces under other lighting: a tone curve on every jittered window
# (--gamma 0.3) and a share of 0.3 lit from one side (--gradient 0.3). Its late stages, which learn
# from the fewest negatives, are held below the trained thresholds (-0.75 from stage 15 on):
# loosened there, the block gains faces faster than false ones. That finds 80 faces at 6 false
# ones (row s42; with another seed 76 at 11: much of it is still this training's luck).
# The rolled blocks learn without mirrored copies of their windows (--mirror-samples 0): a window is
# cut turned and then mirrored, and a mirrored face rolled +30 is one rolled -30, so with mirroring
# each rolled view learnt both rolls and the detector reported the opposite roll for about half of
# the rolled faces (the key sheet then turned them to 60 degrees). Without it, on the tuning split
# turned by 30 either way, the reported roll is right for 31 of 33 faces found (17 of 31 before),
# and upright / turned by 90 / turned by 270 it finds 81 / 67 / 77 faces at 6 / 9 / 7 false ones
# (80 / 66 / 76 at 6 / 13 / 11 before), with the plan's strictness values unchanged.
# The tuning split grown with photos like the test split's (stock portraits, group photos, faces
# under coloured light, 142 photos without a face) showed view 11 letting most false faces through:
# held 0.75 stricter at every stage (0.95, and 0.00 from stage 15) it finds 93 / 89 / 89 of 145 faces
# upright / turned by 90 / turned by 270 at 7 / 5 / 7 false ones (106 / 91 / 101 at 28 / 36 / 25
# before), the best of a coordinate search over views 0 and 11 and VR0 under a rule fixed before
# the photos were boxed (tools/train/tune-record.tsv, the round-4 rows).
# The built-in blocks were trained before the collection gained @tabler/preview's avatars (about 149
# more people): view 11 and VR0 trained on it with this plan found more faces at every strictness
# but no point within the built-in area's upright false faces scored higher on the tuning split
# (tools/train/recipe-record.tsv, rows r5), so a run of this plan now gives other upright blocks
# than the built-in ones.
# View 11 fills its slot: with every person its late stages stop at the 120-feature cap well short
# of their false-alarm target, and trained on half the people it found as many faces at the same
# false ones (recipe record, rows r6). So its boosting rounds now draw 1,500 candidate features
# instead of 600 (--pool 1500): each stage gets further for the same features, and held at
# 1.40,15:0.45 the block finds 92 / 85 / 92 faces of the tuning split upright / turned by 90 /
# turned by 270 at 7 / 5 / 4 false ones (score 237 against the earlier block's 233 under the rule of
# round 5). The built-in view 11 is this plan's block on the collection as it stood with
# @tabler/preview (before create-email's one portrait). View 0 draws 1,500 as well (held at 1.85:
# 93 / 89 / 88 at 7 / 3 / 6, score 238 with the new view 11), and so does VR0 (held at 0.95:
# 94 / 90 / 90 at 7 / 3 / 6, score 242 with both). The rolled views 3, 5, 7 and 14 were trained again
# with their recipes on the collection as it now stands (the earlier ones predate @tabler/preview)
# and are held at 1.50 (was 1.25): 93 / 91 / 94 at 4 / 1 / 3, and at +30 / -30 56 / 54 at 11 / 18
# (the earlier blocks 49 / 50 at 14 / 11). View 0's stages may then hold 90 features (was 60):
# still at 1.85, 94 / 92 / 95 at 4 / 1 / 2 (score 267 against 262). VR0 mines up to 200 million
# windows a stage (was 80, where its last three stages ran dry): 94 / 92 / 93 at 3 / 1 / 1 (269). So
# does view 11 (its last two ran dry): still at 1.40,15:0.45, 95 / 98 / 93 at 3 / 1 / 1 (276); and
# view 0 up to 120 million (was the common 30), held at 1.55: 99 / 97 / 96 at 3 / 1 / 2 (280).
# Views 12/13 and VR1/2, shut until then, hold the pair rolled by 15 degrees (view 12 held at 1.50,
# VR1 at 0.5): 100 / 99 / 97 at 3 / 1 / 2 (284), and at +30 / -30 57 / 56 at 10 / 17. Views 9/10
# and VR9/10, shut as well, hold a second upright pair (view 9 at 1.55, VR9 at 0.5): 101 / 99 / 98
# (286). On the test split the two pairs together find one face more a rotation.
# Tuned again on the grown tuning split at the HOG peer's false faces a photo (tune-record.tsv, rows r9),
# view 11 is held 0.15 less strict: 1.25,15:0.30 (179 of 243 faces at 6 false ones on 301 photos).
# Trained again on the collection without the reserved sources (labelled again by both teachers, the
# generated avatars and the new headshots in), VR0 also learns from face photos seen under coloured
# light and from faces pasted onto backgrounds without faces (--colour-cast 0.3 --paste-backgrounds
# 0.3), keeping the negatives its stages still accept (--keep-negatives): held at 0.65 it finds 168 of
# 221 tuning faces at 6 false ones on 295 photos (the area before: 162 at 4; dlib HOG's bound there
# 6), and turned by 90 / 270 158 / 161 (151 / 156). View 11 and view 0 trained with the same options
# let more false faces through at every strictness tried (recipe record, rows r10).
# View 11's late stages stopped on the slot's room (120 features, false-alarm rates of 0.44 to 0.6
# against the 0.3 target). Trained with no byte budget and up to 400 features a stage, each stage
# reaches its target; the first 14 take 146,060 bytes and fit the slot, the later ones pass every
# window (--unbounded-room --run-stages 14: buildarea refuses the block if it ever outgrows the slot).
# Held at 1.0 it finds 172 of 221 tuning faces at 4 false ones (I420; the area before 168 at 6) and
# 170 at 10 on the engine's YUYV path (161 at 11), and turned by 90 / 270 168 / 169 (158 / 161);
# docs/detector-eval.md, "Is view 11 bounded by its room?". Trained whole (17 stages at their target,
# 187,760 bytes) it finds no more: room was not what held its recall down.
cat > "$out/plan.txt" <<EOF
view11|view:11|1.0|--false-alarm 0.3 --hit-rate 0.999 --max-features 400 --unbounded-room --run-stages 14 --smooth 2 --gradient 0.3 --gamma 0.3 --window-scale 1.1 --seed 21 --backgrounds $out/backgrounds.tsv --pool 1500 --mine-attempts 200000000 --turned-negatives --normalised $cache/manifest-labelled.tsv --normalised-negatives-only $extra
view0|view:0|1.55|--false-alarm 0.25 --hit-rate 0.997 --seed 10 --pool 1500 --max-features 90 --mine-attempts 120000000 $extra
vr0|verify:0|0.65|--false-alarm 0.25 --hit-rate 0.999 --max-features 120 --turned-negatives --seed 30 --backgrounds $out/backgrounds.tsv --pool 1500 --mine-attempts 200000000 --normalised $cache/manifest-labelled.tsv --normalised-negatives-only --colour-cast 0.3 --paste-backgrounds 0.3 --keep-negatives $extra
view14|view:14|1.50|--false-alarm 0.25 --hit-rate 0.997 --rotate -30 --turned-negatives --seed 24 --mirror-samples 0 $rolled
view3|view:3|1.50|--false-alarm 0.25 --hit-rate 0.997 --rotate -30 --seed 13 --mirror-samples 0 $rolled
view5|view:5|1.50|--false-alarm 0.25 --hit-rate 0.997 --rotate 30 --seed 15 --mirror-samples 0 $rolled
view7|view:7|1.50|--false-alarm 0.25 --hit-rate 0.997 --rotate -30 --seed 17 --mirror-samples 0 $rolled
vr3|verify:3|0.5|--false-alarm 0.25 --hit-rate 0.997 --rotate -30 --turned-negatives --seed 33 --mirror-samples 0 $rolled
vr5|verify:5|0.5|--false-alarm 0.25 --hit-rate 0.997 --rotate -30 --seed 35 --mirror-samples 0 $rolled
vr7|verify:7|0.5|--false-alarm 0.25 --hit-rate 0.997 --rotate 30 --seed 37 --mirror-samples 0 $rolled
view12|view:12|1.50|--false-alarm 0.25 --hit-rate 0.997 --rotate -15 --turned-negatives --window-scale 1.1 --seed 22 --mirror-samples 0 $rolled
vr1|verify:1|0.5|--false-alarm 0.25 --hit-rate 0.997 --rotate -15 --turned-negatives --seed 31 --mirror-samples 0 $rolled
view1|view:1|0|--reject-all
view9|view:9|1.55|--false-alarm 0.25 --hit-rate 0.998 --seed 19 --pool 1500 --max-features 120 --mine-attempts 120000000 $extra
vr9|verify:9|0.5|--false-alarm 0.25 --hit-rate 0.999 --max-features 120 --turned-negatives --seed 39 --backgrounds $out/backgrounds.tsv --pool 1500 --mine-attempts 200000000 $extra
EOF
# No blank at a line's end (an empty recipe would leave one): xargs would join the next line to it.
sed 's/[[:space:]]*$//' "$out/plan.txt" > "$out/plan.tmp" && mv "$out/plan.tmp" "$out/plan.txt"

start=$(date +%s)
plan=$out/plan.txt
if [ -n "$only" ]; then
    echo "$only" | tr ',' '\n' | while read -r n; do grep "^$n|" "$out/plan.txt" || { echo "$n is not in the plan" >&2; exit 1; }; done > "$out/plan-only.txt"
    plan=$out/plan-only.txt
fi
# One line per cascade; xargs runs -j of them at once. A failed cascade fails the run.
sed 's/|/ /g' "$plan" | xargs -P "$jobs" -L 1 sh -c '
    name=$1 slot=$2; shift 3
    if "$0" --slot "$slot" --out "'"$out"'/$name.bin" '"$positives $negatives $common"' "$@" \
        > "'"$out"'/$name.log" 2>&1; then
        echo "trained $name ($slot)"
    else
        echo "FAILED $name ($slot), see '"$out"'/$name.log" >&2
        exit 255
    fi' "$train"
[ -z "$only" ] || exit 0

set --
while IFS='|' read -r name slot strict _; do
    kind=${slot%%:*}
    k=${slot#*:}
    set -- "$@" --stricter "$strict" "--$kind" "$k" "$out/$name.bin"
done < "$out/plan.txt"
[ -z "$source" ] || set -- "$@" --cpp "$source"
"$buildarea" --out "$out/area.bin" "$@"
echo "area: $out/area.bin ($(($(date +%s) - start)) s)"
