#!/usr/bin/env bash
# Fails when code outside platform/ and engine/ includes an operating-system header (POSIX, Linux or
# Windows): the rest of the tree reaches the system through the platform layer (platform/), and the
# engine library uses the C/C++ runtime alone. The C and C++ standard headers (<csignal>, <cstdio>,
# <signal.h>, <stdio.h> ...) are not OS headers.
#
# Tests, benchmarks and fuzz targets are left out: they set up what they check through the system
# itself (resource limits, child processes, module loading, scratch directories).
set -euo pipefail
cd "$(dirname "$0")/.."

# Known offenders that another change is moving behind the platform layer. Remove a line once its
# file is clean; a listed file that no longer offends fails the check too, so the list stays true.
allowed=(
)

os_headers='unistd\.h|sys/[A-Za-z0-9_/]+\.h|pthread\.h|dlfcn\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|'
os_headers+='spawn\.h|sched\.h|semaphore\.h|pwd\.h|grp\.h|netdb\.h|netinet/[a-z_]+\.h|arpa/[a-z_]+\.h|'
os_headers+='syslog\.h|utime\.h|glob\.h|fnmatch\.h|wordexp\.h|ftw\.h|libgen\.h|strings\.h|link\.h|elf\.h|'
os_headers+='execinfo\.h|mqueue\.h|aio\.h|linux/[a-z_/]+\.h|asm/[a-z_/]+\.h|windows\.h|io\.h|direct\.h|'
os_headers+='X11/[A-Za-z_]+\.h'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<(${os_headers})>"

is_allowed() {
  local f
  for f in "${allowed[@]}"; do [ "$f" = "$1" ] && return 0; done
  return 1
}

# The tree's C/C++ files, as git lists them; the check fails when there is no list.
source tools/tracked-sources.sh
tracked_sources "os headers" files || exit 1

bad=()
offending=()
for f in "${files[@]}"; do
  case "$f" in
    platform/* | engine/* | bench/* | fuzz/* | */tests/*) continue ;;
  esac
  if grep -Eq "$pattern" "$f"; then
    offending+=("$f")
    is_allowed "$f" || bad+=("$f: $(grep -Eo "<(${os_headers})>" "$f" | sort -u | tr '\n' ' ')")
  fi
done

stale=()
for f in "${allowed[@]}"; do
  found=0
  for o in "${offending[@]}"; do [ "$o" = "$f" ] && found=1; done
  [ $found -eq 0 ] && stale+=("$f")
done

status=0
if [ ${#bad[@]} -gt 0 ]; then
  echo "OS headers outside platform/ and engine/ (reach the system through platform/ instead):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  status=1
fi
if [ ${#stale[@]} -gt 0 ]; then
  echo "Listed in tools/check-os-headers.sh but clean now (take them off the list):" >&2
  printf '  %s\n' "${stale[@]}" >&2
  status=1
fi
[ $status -eq 0 ] && echo "os headers: none outside platform/ and engine/ (${#allowed[@]} listed files pending)"
exit $status
