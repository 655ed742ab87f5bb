#!/usr/bin/env bash
# The style checks (tools/check-format.sh, tools/check-os-headers.sh) on scratch trees: without git,
# outside a checkout and in a checkout with no C/C++ file they fail and say why; in a checkout with
# a file they pass. Prints "N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export GIT_CEILING_DIRECTORIES=$scratch  # no checkout above the scratch trees counts

# A tree with the checks, the house style and one well-formatted C++ file.
make_tree() {
  local tree=$scratch/$1
  mkdir -p "$tree/tools"
  cp "$here/tools/check-format.sh" "$here/tools/check-os-headers.sh" "$here/tools/tracked-sources.sh" "$tree/tools/"
  cp "$here/.clang-format" "$tree/"
  printf 'int Answer() {\n  return 42;\n}\n' >"$tree/answer.cpp"
  echo "$tree"
}
in_git() { git -C "$1" init -q && git -C "$1" add -A "${@:2}"; }

# PATH for a machine without git: every program of this one but git.
nogit=$scratch/bin-without-git
mkdir -p "$nogit"
for dir in /usr/local/bin /usr/bin /bin; do
  for prog in "$dir"/*; do
    name=${prog##*/}
    [ "$name" = git ] || [ -e "$nogit/$name" ] || ln -s "$prog" "$nogit/$name"
  done
done

checkout=$(make_tree checkout)
in_git "$checkout"
empty=$(make_tree empty)
rm "$empty/answer.cpp"
in_git "$empty"
plain=$(make_tree plain)
# A checkout with a new file not yet added, badly formatted: checked all the same.
fresh=$(make_tree fresh)
in_git "$fresh"
printf 'int  Other( ){return 1;}\n' >"$fresh/other.cpp"

passed=0
failed=0
# tree | PATH | check | expected exit | text expected in its output
cases=(
  "$plain|$PATH|check-format.sh|1|is not a git checkout"
  "$plain|$PATH|check-os-headers.sh|1|is not a git checkout"
  "$checkout|$nogit|check-format.sh|1|git is not installed"
  "$checkout|$nogit|check-os-headers.sh|1|git is not installed"
  "$empty|$PATH|check-format.sh|1|git tracks no C/C++ file"
  "$empty|$PATH|check-os-headers.sh|1|git tracks no C/C++ file"
  "$checkout|$PATH|check-format.sh|0|format: 1 files follow .clang-format"
  "$checkout|$PATH|check-os-headers.sh|0|os headers: none outside platform/ and engine/"
  "$fresh|$PATH|check-format.sh|1|other.cpp"
)
for c in "${cases[@]}"; do
  IFS='|' read -r tree path check want text <<<"$c"
  out=$(PATH=$path bash "$tree/tools/$check" 2>&1)
  got=$?
  if [ "$got" -eq "$want" ] && [[ "$out" == *"$text"* ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $check in ${tree##*/} (PATH ${path##*/}): exit $got, want $want with \"$text\"; it said:"
    printf '  %s\n' "$out"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
