#!/usr/bin/env bash
# Rewrites the shipped makeup templates data/featuremodel/<kind>/: makeupdata draws each template's
# model, thumbnail, colour list and layers with a style description, and the style writer turns the
# description and its model picture into the engine's <stem>.cng. Deterministic.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j3 makeupdata stylewriter >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds="eyeline_lower eyeline_upper eyelash_lower eyelash_upper iriscolor contactlens eyeshadow blush eyebrow"
for kind in $kinds; do mkdir -p "$work/$kind"; done
"$build/bin/makeupdata" --featuremodel "$work" >/dev/null
rm -rf data/featuremodel
for kind in $kinds; do
  out=data/featuremodel/$kind
  mkdir -p "$out"
  for description in "$work/$kind"/*.txt; do
    stem=$(basename "$description" .txt)
    "$build/bin/stylewriter" "$description" "$out/$stem.cng"
    cp "$work/$kind/$stem.jpg" "$out/"
    [ -f "$work/$kind/$stem.ini" ] && cp "$work/$kind/$stem.ini" "$out/"
    for layer in "$work/$kind/${stem}"_[0-9]*.png; do [ -f "$layer" ] && cp "$layer" "$out/"; done
  done
done
du -sh data/featuremodel
