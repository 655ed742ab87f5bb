# Sourced by the style checks: fills the array named by $2 with the C/C++ files git tracks in the
# current folder's checkout, and the new ones it would add (untracked, not ignored), so that a file
# is checked before its first commit. Returns 1, saying why on stderr under the check's name $1, when there is
# no such list (git missing, not a checkout) or it is empty: a check that checked nothing has failed.
tracked_sources() {
  local check=$1
  local -n into=$2
  local listed
  if ! command -v git >/dev/null 2>&1; then
    echo "$check: git is not installed, and the files to check are the ones git tracks" \
      "(tools/setup-deps.sh installs it); nothing was checked" >&2
    return 1
  fi
  if ! listed=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp' 2>&1); then
    echo "$check: $PWD is not a git checkout (git ls-files: ${listed%%$'\n'*}); nothing was checked" >&2
    return 1
  fi
  mapfile -t into < <(printf '%s' "$listed" | sed '/^$/d')
  if [ ${#into[@]} -eq 0 ]; then
    echo "$check: git tracks no C/C++ file in $PWD; nothing was checked" >&2
    return 1
  fi
}
