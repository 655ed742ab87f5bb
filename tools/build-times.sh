#!/usr/bin/env bash
# Where a build's time went: the slowest compile and link steps of the last build in <build-dir>
# (from ninja's .ninja_log), and the sum per top-level folder. Usage: tools/build-times.sh [build-dir] [rows]
set -euo pipefail
dir=${1:-build}
rows=${2:-15}
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log: build first" >&2; exit 1; }
# .ninja_log v5: start(ms) end(ms) mtime output hash; a rebuilt output appears again later, keep the last.
awk -v rows="$rows" '
  NR > 1 { t[$4] = ($2 - $1) / 1000.0 }
  END {
    total = 0
    for (o in t) {
      total += t[o]
      f = o; sub(/^[^\/]*CMakeFiles\//, "", f)
      split(o, parts, "/"); top = parts[1]
      if (top == "CMakeFiles" || top == "bin" || top == "tests" || top == "lib") top = "(links)"
      folder[top] += t[o]
    }
    printf "build steps: %d, %.0f s of CPU in all\n", length(t), total
    printf "per folder (s):"
    n = 0
    for (k in folder) order[++n] = k
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (folder[order[j]] > folder[order[i]]) { x = order[i]; order[i] = order[j]; order[j] = x }
    for (i = 1; i <= n; i++) printf " %s %.0f", order[i], folder[order[i]]
    printf "\nslowest steps (s):\n"
    m = 0
    for (o in t) steps[++m] = o
    for (i = 1; i <= m && i <= rows; i++) {
      best = i
      for (j = i + 1; j <= m; j++) if (t[steps[j]] > t[steps[best]]) best = j
      x = steps[i]; steps[i] = steps[best]; steps[best] = x
      printf "  %7.1f  %s\n", t[steps[i]], steps[i]
    }
  }' "$log"
