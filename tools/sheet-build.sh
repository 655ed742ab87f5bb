# Sourced by the contact-sheet scripts that run the built programs. sheet_build GIVEN FILE... sets
# $build: the build folder GIVEN (a script's argument or BUILD_DIR) when not empty, else the first of
# build-ci (./test.sh, cmake --preset ci) and build (./demo.sh, cmake --preset release) that holds every
# FILE named (paths inside the build folder). It stops the script with a message when the folder given,
# or none of the two, holds them. A sanitizer build reports leaks at exit: that check is off unless
# ASAN_OPTIONS says otherwise.
sheet_build() {
  local given=$1 candidate file missing
  shift
  local candidates=(build-ci build)
  [[ -n "$given" ]] && candidates=("$given")
  for candidate in "${candidates[@]}"; do
    missing=
    for file in "$@"; do
      [[ -e "$candidate/$file" ]] || { missing=$file; break; }
    done
    if [[ -z "$missing" ]]; then
      build=$candidate
      export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
      return 0
    fi
  done
  if [[ -n "$given" ]]; then
    echo "$0: the build folder $given has no $missing" >&2
  else
    echo "$0: neither build-ci nor build holds $* (build them, or name a build folder)" >&2
  fi
  exit 1
}
