#!/bin/sh
# Regenerates data/outline/refine.bin, the outline's refinement after the lip stage
# (engine/outline/Refine.h), round by round, from the outline teacher's point set in the training
# cache (tools/train/trainoutline.sh makes it):
#
#   tools/outline/trainrefine.sh [-b BUILD_DIR] [-c CACHE] [-r ROUNDS] [-m] [-x EXTRA] [-o OUT.bin]
#                                [-s START.bin] [-q Q,K] [-g A,B] [-k DIR]
#
# Each round runs the chain with the rounds before it on the training split, from the detected box
# and 5 boxes drawn at random (shifts up to 6% of the box side, scale 0.88 to 1.12), and on the
# training photos turned by -12 and 12 degrees from 2 such boxes each; on the tuning split from the
# detected boxes (the teacher's where the detector misses a face); then tools/outline/trainrefine.py
# fits the round and the tuning split chooses its ridge penalty. The number of rounds (3) was
# chosen on the tuning split by a rule set beforehand: a round is added while it lowers the tuning
# split's mean error by 0.002 of the eye distance or more (0.097 without, then 0.070, 0.064, 0.060;
# a fourth round gave 0.059 and was left out).
#
# -m adds each upright training face's fits from the six moves of the box-move measure (2 pixels
# left, right, up and down, scaled by 0.9 and 1.1: outlineeval --runs without --jitter); -x N adds
# N more random boxes a face (the same draw, another seed); -o writes the rounds to OUT.bin in place
# of data/outline/refine.bin; -s goes on from the rounds of START.bin (written by this script) up to
# ROUNDS rounds in all; -q Q,K snaps every face box to the grid of ratio Q and share K before its key
# sheet is cut (outlineeval --box-snap, Lineth_SetBoxSnap), the same snap as at run time, so that the
# rounds learn from fits cut off their box as the snapped chain cuts them. -g A,B runs the chain
# with the mouth search's guard (outlineeval --mouth-guard, Lineth_SetMouthGuard). -k DIR keeps the first
# round's runs files (the training and tuning fits before any round) in DIR.
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
rounds=3
moves=0
extra=0
out=data/outline/refine.bin
start=
snap=0,0
mouth=0,0
keep=
while getopts b:c:r:mx:o:s:q:g:k: opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    r) rounds=$OPTARG ;;
    m) moves=1 ;;
    x) extra=$OPTARG ;;
    o) out=$OPTARG ;;
    s) start=$OPTARG ;;
    q) snap=$OPTARG ;;
    g) mouth=$OPTARG ;;
    k) keep=$OPTARG ;;
    *) sed -n 6,7p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
points=$cache/outline-points.tsv
[ -f "$points" ] || { echo "$points is missing: run tools/train/trainoutline.sh first" >&2; exit 1; }
py=python3
python3 -c 'import numpy' 2>/dev/null || py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j 3 --target outlinemodel outlineeval
: >"$work/rounds.bin"
round=0
if [ -n "$start" ]; then
    cp "$start" "$work/rounds.bin"
    # Each round is one section of the same size (Refine.h).
    round=$(($(wc -c <"$start") / 385060))
fi
while [ "$round" -lt "$rounds" ]; do
    # The model file with the rounds so far (none in the first).
    if [ -s "$work/rounds.bin" ]; then
        "$build/bin/outlinemodel" "$work/model.dat" --refine "$work/rounds.bin" $(
            for s in 1 3 4 5 5-mouth; do echo "--stage$s data/outline/stage$s-scores.bin"; done)
    else
        "$build/bin/outlinemodel" "$work/model.dat" $(
            for s in 1 3 4 5 5-mouth; do echo "--stage$s data/outline/stage$s-scores.bin"; done)
    fi
    # Single fits (--box-fits 1): the refinement corrects each cut's fit before the fits are averaged.
    run() { "$build/bin/outlineeval" "$points" "$cache" --model "$work/model.dat" --box-fits 1 --box-snap "$snap" --mouth-guard "$mouth" --inputs "$@" >/dev/null; }
    run --split tune --teacher-boxes --runs "$work/tune.tsv" &
    run --split train --jitter 5 --seed 1 --runs "$work/train.tsv" &
    run --split train --jitter 2 --seed 7 --roll -12 --runs "$work/train-l.tsv" &
    run --split train --jitter 2 --seed 712 --roll 12 --runs "$work/train-r.tsv" &
    set -- "$work/train.tsv" "$work/train-l.tsv" "$work/train-r.tsv"
    if [ "$moves" = 1 ]; then
        run --split train --runs "$work/train-m.tsv" &
        set -- "$@" "$work/train-m.tsv"
    fi
    if [ "$extra" -gt 0 ]; then
        run --split train --jitter "$extra" --seed 2 --runs "$work/train-x.tsv" &
        set -- "$@" "$work/train-x.tsv"
    fi
    wait
    # The detected box's fit is in train.tsv already.
    for f in "$work/train-m.tsv" "$work/train-x.tsv"; do
        if [ -f "$f" ]; then awk -F '\t' '$3 != "base"' "$f" >"$f.tmp" && mv "$f.tmp" "$f"; fi
    done
    if [ -n "$keep" ] && [ ! -s "$work/rounds.bin" ]; then
        mkdir -p "$keep" && cp "$work"/*.tsv "$keep"/
    fi
    # The penalties each round chose among.
    ridge=300,1000,3000,10000,30000
    [ "$round" -gt 1 ] && ridge=100,300,1000,3000
    "$py" tools/outline/trainrefine.py "$work/next.bin" --after "$work/rounds.bin" --ridge "$ridge" \
        --train "$@" --tune "$work/tune.tsv"
    mv "$work/next.bin" "$work/rounds.bin"
    round=$((round + 1))
done
cp "$work/rounds.bin" "$out"
echo "wrote $out ($rounds rounds)"
