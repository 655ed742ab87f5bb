#!/bin/sh
# Regenerates the key-point locator's trained cascades (the eye cascade and the nose and mouth
# feature cascades, data/outline/locator-*.bin) from the outline teacher's point set in the
# training cache, then rebuilds and measures the locator on the tuning and test splits.
#
#   tools/locatortrain/regenerate.sh [-b BUILD_DIR] [-c CACHE] [-n]
#
# -n: train and write the tables only (no rebuild, tests or figures). The cache must hold
# outline-points.tsv (tools/train/trainoutline.sh makes it) and manifest.tsv with the negative photos.
# The models and the tuning table (tune.tsv) go to CACHE/locator; training uses two threads.
set -eu

build=build
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
measure=1
while getopts b:c:n opt; do
    case $opt in
    b) build=$OPTARG ;;
    c) cache=$OPTARG ;;
    n) measure=0 ;;
    *) sed -n 6,6p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[ -f "$cache/outline-points.tsv" ] || { echo "$cache/outline-points.tsv is missing: run tools/train/trainoutline.sh first" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j 3 --target locatortrain
mkdir -p "$cache/locator"
"$build/bin/locatortrain" "$cache/outline-points.tsv" "$cache" --out "$cache/locator" \
    --tables data/outline --threads 2
[ "$measure" = 1 ] || exit 0
cmake --build "$build" -j 3 --target outline_model_file outlineeval engine_outline_tests locator_train_tests
"$build/tests/engine_outline_tests" --gtest_brief=1
"$build/tests/locator_train_tests" --gtest_brief=1
for split in tune test; do
    "$build/bin/outlineeval" "$cache/outline-points.tsv" "$cache" --split "$split"
done
