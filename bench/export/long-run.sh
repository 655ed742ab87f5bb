#!/usr/bin/env bash
# A long command-line export: N small photos (copies of a few 96-200 px crops of the shipped and test
# faces, made here at run time) exported in one run, with the program's smallest-photo filter lowered
# for the run in a copy of the program folder. Prints the run's peak memory, the most events that
# waited at the notification centre, whether any event was refused, and the memory on the way.
#
# bench/export/long-run.sh [program folder] [counts...]   (default: build/bin, 1000 10000 20000)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${1:-$root/build/bin}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 20000)
work="$(mktemp -d /tmp/export-long-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The program folder with a smaller smallest photo (the shipped setting is 480 px).
cp -a "$bin" "$work/bin"
printf '[FilterImageSize]\r\nMin=64\r\n' > "$work/bin/AppConfig.set"

# A few small photos with one face each.
mkdir -p "$work/seed"
i=0
for face in "$root/data/samples/grace_hopper.jpg" "$root/testdata/engine/faces/avatar-smile.jpg" \
            "$root/testdata/engine/faces/avatar-closed.jpg"; do
  for size in 96 128 160 200; do
    vips thumbnail "$face" "$work/seed/seed-$i.jpg[Q=90]" "$size" --height "$size"
    i=$((i + 1))
  done
done
seeds=("$work"/seed/*.jpg)

for n in "${counts[@]}"; do
  src="$work/src-$n" dest="$work/out-$n" home="$work/home-$n"
  mkdir -p "$home/config"
  # Copies in folders of 1000 (hard links: the files' bytes are shared, their paths are not).
  python3 - "$src" "$n" "${seeds[@]}" << 'PY'
import os, sys
src, n, seeds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for k in range(n):
    d = os.path.join(src, str(k // 1000))
    os.makedirs(d, exist_ok=True)
    os.link(seeds[k % len(seeds)], os.path.join(d, "photo-%d.jpg" % k))
PY
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak-$n" env HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" LUMETRIX_STEP_TIMES=1 \
    "$work/bin/LumetrixEdit" --FolderExport --src="$src" --dest="$dest" \
    --param="$work/bin/PresetStyle/natural.ini" > "$work/log-$n" 2> "$work/err-$n" &
  timer=$!
  # The memory on the way: resident and peak once 1,000, 5,000, 10,000, 15,000 and all but the last
  # few photos are done.
  marks=()
  for m in 1000 5000 10000 15000 $((n - 10)); do [ "$m" -le "$n" ] && marks+=("$m"); done
  while kill -0 "$timer" 2> /dev/null; do
    pid=$(pgrep -P "$timer" -f LumetrixEdit | head -n 1 || true)
    done_=$(grep -c '^\[' "$work/log-$n" 2> /dev/null || true)
    if [ -n "$pid" ] && [ ${#marks[@]} -gt 0 ] && [ "${done_:-0}" -ge "${marks[0]}" ]; then
      printf '  after %6d photos: %s, %s\n' "$done_" "$(grep VmRSS /proc/"$pid"/status | tr -s ' \t' ' ')" \
        "$(grep VmHWM /proc/"$pid"/status | tr -s ' \t' ' ')"
      marks=("${marks[@]:1}")
    fi
    sleep 2
  done
  wait "$timer" || true
  end=$(date +%s.%N)
  written=$(find "$dest" -type f -name '*.jpg' | wc -l)
  refused=$(grep -c 'Event queue overflow' "$work/err-$n" || true)
  printf '%6d photos: %d written in %.0f s, peak memory %.1f MiB, %s, %s events refused\n' "$n" "$written" \
    "$(echo "$end - $start" | bc)" "$(echo "$(cat "$work/peak-$n") / 1024" | bc -l)" \
    "$(grep -o 'events waiting at most [0-9]*' "$work/log-$n" || echo 'no event count')" "$refused"
  tail -n 3 "$work/log-$n" | sed 's/^/    /'
  # Every photo that failed, with its reason.
  grep -E 'FAILED|^  ' "$work/log-$n" | head -n 20 | sed 's/^/    /' || true
  grep -v 'Event queue overflow' "$work/err-$n" | head -n 20 | sed 's/^/    stderr: /' || true
  rm -rf "$src" "$dest"
done
