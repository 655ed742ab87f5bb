#!/usr/bin/env bash
# Runs CI as a new user's machine would: bootstraps a minimal Debian 12 root, clones the committed
# tree (HEAD of the checkout this script belongs to) into it and runs `CI=true bash .ci/run` there,
# pinned to two cores, with nothing of this machine's installed packages, caches or settings but its
# way of reaching the package mirror. Prints the run's wall time and ctest's closing line.
#
#   tools/fresh-machine.sh [--cores=LIST] [--workdir=DIR] [--mirror=URL] [--keep]
#
#   --cores=LIST   the CPUs the whole run is pinned to, as taskset takes them (default 13,14)
#   --workdir=DIR  the folder the root is made in (default /var/tmp); a fresh folder of its own inside
#   --mirror=URL   the Debian mirror (default: the first one of this machine's apt sources)
#   --keep         keep the root afterwards (it is removed by default)
#
# Needs root (debootstrap, chroot and mounts) and installs debootstrap on this machine when it is
# missing. The mounts live in a private mount namespace, so they end with the run whatever happens.
set -euo pipefail

usage() { sed -n '8,13p' "$0" | sed 's/^# \{0,1\}//'; }

cores=13,14
workdir=/var/tmp
mirror=""
keep=0
for arg in "$@"; do
  case "$arg" in
    --cores=*) cores=${arg#--cores=} ;;
    --workdir=*) workdir=${arg#--workdir=} ;;
    --mirror=*) mirror=${arg#--mirror=} ;;
    --keep) keep=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "fresh-machine: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

# Options go to commands as single arguments, never through a shell; still, refuse what cannot be
# what they mean.
if ! [[ "$cores" =~ ^[0-9]+([-,][0-9]+)*$ ]]; then
  echo "fresh-machine: --cores takes a CPU list such as 13,14 or 2-3, not '$cores'" >&2
  exit 2
fi
if [[ "$workdir" != /* || ! -d "$workdir" ]]; then
  echo "fresh-machine: --workdir must be an existing folder given by its absolute path: '$workdir'" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine: needs root (debootstrap, chroot and bind mounts)" >&2
  exit 1
fi

tree=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$tree" rev-parse HEAD)
if [ -n "$(git -C "$tree" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine: note: $tree has uncommitted changes; the run tests the commit $commit only"
fi

if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -v security | head -n 1 || true)
  [ -n "$mirror" ] ||
    mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*\).*/\2/p' \
      /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1 || true)
  if [ -z "$mirror" ]; then
    echo "fresh-machine: no Debian mirror in this machine's apt sources; name one with --mirror=URL" >&2
    exit 2
  fi
fi
if ! [[ "$mirror" =~ ^(https?|file)://[^[:space:]]+$ ]]; then
  echo "fresh-machine: --mirror takes an http://, https:// or file:// address, not '$mirror'" >&2
  exit 2
fi

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "== installing debootstrap on this machine"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

root=$(mktemp -d "$workdir/lumetrix-fresh.XXXXXX")
chmod 755 "$root"  # a root file system is readable to every user, apt's own among them
cleanup() {
  if [ $keep -eq 1 ]; then
    echo "fresh-machine: the root is kept in $root"
    return
  fi
  # The mounts belonged to the namespace and went with it; never remove through one that did not.
  if awk -v r="$root" '$5 == r || index($5, r "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "fresh-machine: $root still has mounts; left in place" >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

pin=(taskset -c "$cores")
start=$(date +%s)
echo "== debootstrap: a minimal Debian 12 in $root from $mirror (cores $cores)"
"${pin[@]}" debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -n 30 "$root.debootstrap.log" >&2
  rm -f "$root.debootstrap.log"
  exit 1
}
rm -f "$root.debootstrap.log"

# What a Debian machine on this network knows on its first start: where its mirror is and how the
# network reaches it (a proxy, an archive snapshot's validity), the name servers, nothing else.
cp /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
elif [ -s /etc/apt/sources.list ]; then
  cp /etc/apt/sources.list "$root/etc/apt/sources.list"
fi
# Only this machine's own Acquire settings: none that a package installed, and no hooks.
for conf in /etc/apt/apt.conf.d/*; do
  if [ -f "$conf" ] && grep -q '^[[:space:]]*Acquire::' "$conf" && ! dpkg -S "$conf" >/dev/null 2>&1; then
    cp "$conf" "$root/etc/apt/apt.conf.d/"
  fi
done

echo "== cloning $commit into the root"
git clone --quiet --no-checkout "$tree" "$root/src/lumetrix"
git -C "$root/src/lumetrix" checkout --quiet --detach "$commit"

echo "== CI=true bash .ci/run in the root, on cores $cores"
# Inside a private mount namespace: the root bound on itself (so that "/" is a mount point there,
# which WebKitGTK's sandbox asks for), the kernel's file systems, a /dev/shm of its own.
ci_start=$(date +%s)
set +e
"${pin[@]}" unshare --mount --propagation private /bin/bash -euc '
  root=$1
  shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /src/lumetrix && bash .ci/run" </dev/null
' fresh-root "$root" 2>&1 | tee "$root.ci.log"
status=${PIPESTATUS[0]}
set -e
end=$(date +%s)

summary=$(grep -E '^[0-9]+% tests passed' "$root.ci.log" | tail -n 1 || true)
rm -f "$root.ci.log"
ci_time=$((end - ci_start))
all_time=$((end - start))
echo "== fresh machine, commit $commit, cores $cores: .ci/run exit $status in $((ci_time / 60)) min" \
  "$((ci_time % 60)) s ($((all_time / 60)) min $((all_time % 60)) s with debootstrap)"
echo "   ${summary:-no ctest summary line}"
exit "$status"
