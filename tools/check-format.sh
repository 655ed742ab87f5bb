#!/usr/bin/env bash
# Checks that every C/C++ file of the tree follows .clang-format; with --fix, reformats them.
# Generated files (written by our tools, marked "do not edit" on their first lines) are left out.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
[ "${1:-}" = "--fix" ] && fix=1

files=()
while IFS= read -r f; do
  head -n 3 "$f" | grep -q 'do not edit' && continue
  files+=("$f")
done < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp')

if [ $fix -eq 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "These files do not follow .clang-format (tools/check-format.sh --fix reformats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
