#!/bin/sh
# Labels the detector's training photos with the second face teacher (MediaPipe face detector and
# mesh, @vladmandic/human on the wasm backend) and writes <cache>/manifest-teacher2.tsv.
#
#   tools/traindata/teacher/label.sh [label.mjs options]
#
# The cache is $LUMETRIX_TRAIN_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/lumetrix-train (the one
# tools/traindata/collect.py fills; labelfaces must have written manifest-labelled.tsv there).
# The exact package versions of package-lock.json are installed with `npm ci` into
# <cache>/teacher2-node (never into the repository), without running install scripts; a second
# run reuses them while the lock file is unchanged. Nothing else touches the network: the models
# are served to the library from 127.0.0.1.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cache=${LUMETRIX_TRAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumetrix-train}
modules=$cache/teacher2-node

command -v node >/dev/null || { echo "label.sh: node (20 or later) is needed" >&2; exit 1; }
command -v convert >/dev/null || { echo "label.sh: ImageMagick's convert is needed" >&2; exit 1; }
[ -f "$cache/manifest-labelled.tsv" ] || {
  echo "label.sh: $cache/manifest-labelled.tsv is missing: run tools/traindata/collect.py and labelfaces first" >&2
  exit 1
}

if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" || [ ! -d "$modules/node_modules" ]; then
  rm -rf "$modules"
  mkdir -p "$modules"
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

exec node "$here/label.mjs" --cache "$cache" --modules "$modules" "$@"
