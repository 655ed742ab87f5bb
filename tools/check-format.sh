#!/usr/bin/env bash
# Checks that every C/C++ file of the tree follows .clang-format; with --fix, reformats them.
# Generated files (written by our tools, marked "do not edit" on their first lines) are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
[ "${1:-}" = "--fix" ] && fix=1

# The tree's C/C++ files, as git lists them. Without git, or outside a checkout, there is no list:
# the check fails rather than pass having checked nothing.
source tools/tracked-sources.sh
tracked_sources format all || exit 1
# The generated ones, from their first three lines (one awk over the tree, not two processes a file).
mapfile -t generated < <(awk 'FNR <= 3 && tolower($0) ~ /do not edit/ { print FILENAME; nextfile } FNR > 3 { nextfile }' "${all[@]}")
files=()
declare -A skip=()
for g in "${generated[@]}"; do skip["$g"]=1; done
for f in "${all[@]}"; do [ -z "${skip[$f]:-}" ] && files+=("$f"); done

if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -P "$(nproc)" -n 64 clang-format -i
  exit 0
fi
# Batches of files on every core; clang-format names each file that needs formatting
# ("FILE:LINE:COL: error: code should be clang-formatted").
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r -P "$(nproc)" -n 64 clang-format --dry-run --Werror 2>&1 >/dev/null |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "These files do not follow .clang-format (tools/check-format.sh --fix reformats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
