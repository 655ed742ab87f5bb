#!/usr/bin/env bash
# The member table in instructions instead of time: runs codec_convert_bench under callgrind, each
# row's two sides once after one unmeasured run, and prints ours, libyuv's and their ratio a row.
#   bench/codec-convert/count-instructions.sh build/bench/codec_convert_bench [--only=TEXT]
# Instructions do not move with the machine's load, so they are the steadier figure of the two.
set -euo pipefail
bench=${1:?the bench program}
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/c.%p" "$bench" "${@:---members}" >/dev/null 2>"$out/log" ||
  { tail -20 "$out/log" >&2; exit 1; }
# Each dump names its row ("ours ..." or "peer ...") and gives its instruction total.
for f in "$out"/c.*.*; do
  label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$f")
  echo "${f##*.}	$label	$total"
done | sort -n | awk -F'\t' '
  { side = substr($2, 1, 4); row = substr($2, 6) }
  side == "ours" { ours[row] = $3; order[++n] = row }
  side == "peer" { peer[row] = $3 }
  END {
    printf "| member and case | ours Minstr | libyuv Minstr | ratio |\n|---|---|---|---|\n"
    for (i = 1; i <= n; ++i) {
      r = order[i]
      if (r in peer) printf "| %s | %.0f | %.0f | %.2f |\n", r, ours[r] / 1e6, peer[r] / 1e6, ours[r] / peer[r]
      else printf "| %s | %.0f | no peer | |\n", r, ours[r] / 1e6
    }
  }'
