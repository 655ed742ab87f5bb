#!/bin/sh
# Regenerates the detector's built-in model area from nothing: collects the training photos into
# the cache (installing the Debian packages that carry them), labels the unlabelled ones with the
# HOG teacher, trains every view and verification cascade, writes engine/detect/ModelArea.cpp and
# rebuilds.
#
#   tools/train/regenerate.sh [-j N] [-b BUILD_DIR]
#
#   -j N      cascades trained at once (default 4)
#   -b DIR    build folder (default build; configured as a Release build when missing)
#
# The cache is ${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-~/.cache}/lumetrix-train}; see
# tools/traindata/README.md for what goes into it and tools/train/README.md for the training.
set -eu

jobs=4
build=build
while getopts j:b: opt; do
    case $opt in
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) sed -n 7,10p "$0" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
start=$(date +%s)

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target traincascade buildarea labelfaces

python3 tools/traindata/collect.py
"$build/bin/labelfaces" "$cache/manifest.tsv" "$cache/manifest-labelled.tsv"

tools/train/trainarea.sh -j "$jobs" -b "$build" -c "$cache" -s engine/detect/ModelArea.cpp
cmake --build "$build" -j "$jobs"
echo "model area regenerated in $(($(date +%s) - start)) s"
