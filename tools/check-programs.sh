#!/usr/bin/env bash
# Checks that every program in a folder answers its command line as Linux programs do:
#   --help and -h   the usage on stdout (beginning "Usage: <name>"), nothing on stderr, exit code 0
#   --version       "<name> (<product>) <version>" and the face engine's version on stdout, exit code 0
#   a bad option    nothing on stdout, one line on stderr beginning "<name>: ", exit code 2
# and that no answer names the program by the path it was started with, and no run leaves a file
# behind in the folder it ran in.
#
#   tools/check-programs.sh FOLDER [PROGRAM...]
#
# Without PROGRAM names every executable file of FOLDER is checked (shared objects are not).
# The programs run in an empty temporary folder with HOME and the XDG folders inside it.
set -uo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "Usage: tools/check-programs.sh FOLDER [PROGRAM...]" >&2
  exit 2
fi
folder=$(cd "$1" && pwd)
shift

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for f in "$folder"/*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    case "$f" in *.so | *.so.*) continue ;; esac
    programs+=("$(basename "$f")")
  done
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "check-programs: no program in $folder" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_dir="$work/run"
mkdir -p "$run_dir" "$work/home/config" "$work/home/data"

failures=0
fail() {
  echo "FAIL $1: $2" >&2
  failures=$((failures + 1))
}

# Runs one program with its arguments in the empty folder; sets out, err and code.
run() {
  local exe="$1"
  shift
  (cd "$run_dir" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_RUNTIME_DIR="$work/home" timeout 20 "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null)
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

for name in "${programs[@]}"; do
  exe="$folder/$name"
  if [ ! -x "$exe" ]; then
    fail "$name" "no such program in $folder"
    continue
  fi
  for help in --help -h; do
    run "$exe" "$help"
    [ "$code" -eq 0 ] || fail "$name" "$help exits with $code"
    [ -z "$err" ] || fail "$name" "$help writes to stderr: $(head -n1 <<<"$err")"
    [[ "$out" == "Usage: $name"* ]] || fail "$name" "$help does not begin with \"Usage: $name\": $(head -n1 <<<"$out")"
    [[ "$out" != *"$folder"* ]] || fail "$name" "$help names the program's path"
  done
  run "$exe" --version
  [ "$code" -eq 0 ] || fail "$name" "--version exits with $code"
  [ -z "$err" ] || fail "$name" "--version writes to stderr: $(head -n1 <<<"$err")"
  first=$(head -n1 <<<"$out")
  [[ "$first" =~ ^"$name "\(.+\)\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "$name" "--version begins \"$first\""
  grep -q "^face engine" <<<"$out" || fail "$name" "--version does not name the face engine's version"
  run "$exe" --no-such-option
  [ "$code" -eq 2 ] || fail "$name" "a bad option exits with $code"
  [ -z "$out" ] || fail "$name" "a bad option writes to stdout: $(head -n1 <<<"$out")"
  lines=$(printf '%s' "$err" | grep -c '')
  [ "$lines" -eq 1 ] || fail "$name" "a bad option writes $lines lines to stderr"
  [[ "$err" == "$name: "* ]] || fail "$name" "a bad option's line does not begin with \"$name: \": $err"
  [[ "$err" != *"$folder"* ]] || fail "$name" "a bad option's line names the program's path"
  if [ -n "$(ls -A "$run_dir")" ]; then
    fail "$name" "left files behind: $(ls -A "$run_dir" | tr '\n' ' ')"
    rm -rf "${run_dir:?}"/* "${run_dir:?}"/.[!.]* 2>/dev/null
  fi
done

echo "check-programs: ${#programs[@]} programs, $failures problems"
[ "$failures" -eq 0 ]
