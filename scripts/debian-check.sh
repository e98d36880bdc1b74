#!/usr/bin/env bash
# Runs the README's test command, `make test`, then `make test-asan` (or the
# checks BRONDAVI_DEBIAN_CHECKS names, the GTK 3 build's among them), in a
# fresh root of a Debian release, as a new user of that release would: the
# root holds only the base toolchain (g++, cmake, make, git), and the project's
# own scripts install the rest.
#
# The root is made with mmdebstrap from the Debian mirror that this machine's apt
# already uses, and kept between runs in BRONDAVI_DEBIAN<N>_ROOT (by default
# /var/cache/brondavi/debian<N>, outside the repository, so that it outlives any
# clone). Every run starts from that root unchanged: the run's changes go into
# an overlay that is thrown away at the end, and only the downloaded packages
# are kept, beside the root, so that the next run need not fetch them again. A
# root not brought up to date for a day is upgraded with apt before the run.
#
# Each run has a mount namespace and a PID namespace of its own, with /proc,
# /dev (a few device nodes and a private devpts) and a tmpfs /dev/shm, so that
# nothing in it can see or signal this machine's processes, and every mount
# vanishes with it, whatever way it ends.
#
# Usage: scripts/debian-check.sh N CODENAME [--testing]   (as root, or through sudo)
#   N CODENAME   the release: 13 trixie, 14 forky
#   --testing    the release is Debian's testing, which changes every day: its
#                Release file is taken even after its Valid-Until date (the
#                mirror may keep one that has expired), and a root or test
#                packages that cannot be had today make the run a skip (exit
#                status 77, with the reason), not a failure; a failing test
#                still fails it
#   BRONDAVI_DEBIAN_CACHE   the folder of the roots and the packages (/var/cache/brondavi)
#   BRONDAVI_DEBIAN<N>_ROOT the root itself ($BRONDAVI_DEBIAN_CACHE/debian<N>)
#   BRONDAVI_DEBIAN_KEEP=1  keeps the run's files (its build folders) and says where
#   BRONDAVI_DEBIAN_ALSO    more packages, installed in the run before the suite, as a
#                           desktop has them besides ours: other fonts, themes, input
#                           methods; the suite is to pass whatever else is installed
#   BRONDAVI_DEBIAN_CHECKS  the make targets to run, in order (by default "test
#                           test-asan"); a target ending in -gtk3 is that target on the
#                           GTK 3 build (test-gtk3: `make test GTK=3`)
#   JOBS                    passed on to make, if set
set -euo pipefail

if [ "${1:-}" != --in-namespace ]; then
  [ $# -ge 2 ] && [ $# -le 3 ] && [[ $1 =~ ^[0-9]+$ ]] && [[ $2 =~ ^[a-z]+$ ]] &&
    { [ $# -eq 2 ] || [ "$3" = --testing ]; } ||
    { echo "usage: $0 N CODENAME [--testing]  (13 trixie, 14 forky --testing)" >&2; exit 2; }
  number=$1 suite=$2 testing=${3:+1}
  name="Debian $number ($suite)"
fi
base_packages=g++,cmake,make,git
# The file in the root that says it is complete, written last; it holds the
# sources the root was made from, and its age is the root's.
marker=etc/brondavi-root
max_age_minutes=$((24 * 60))
# Where the clone goes in the root.
checkout=/root/brondavi

say() { echo "debian$number-check: $*"; }
die() { echo "debian$number-check: $*" >&2; exit 1; }
# What cannot be had today, on testing: the run is skipped, and says why.
skip() {
  echo "debian$number-check: SKIPPED on $name: $*" >&2
  exit 77
}

# The part that runs in the new namespaces:
#   --in-namespace ROOT RUN ARCHIVES SOURCE CMD...
# mounts RUN's overlay over ROOT (RUN "-": ROOT itself), the device nodes, /proc,
# and ARCHIVES as apt's package cache, puts a clone of SOURCE (unless "-") in the
# root, and runs CMD there. Its mounts live in this mount namespace only; they
# are undone on the way out all the same.
if [ "${1:-}" = --in-namespace ]; then
  root=$2 run=$3 archives=$4 src=$5
  shift 5
  r=$root
  if [ "$run" != - ]; then
    r=$run/merged
    mount -t overlay overlay -o "lowerdir=$root,upperdir=$run/upper,workdir=$run/work" "$r"
  fi
  unmount() {
    if [ "$run" != - ]; then
      umount -R "$r"
    else
      umount -R "$r/dev" "$r/proc" "$r/var/cache/apt/archives"
    fi
  }
  trap unmount EXIT
  # As the first process of its PID namespace this shell ignores every signal it
  # has no handler for; with these, Ctrl-C and kill end the run.
  trap 'exit 130' INT
  trap 'exit 143' TERM

  mount -t tmpfs -o mode=0755,nosuid,size=16m dev "$r/dev"
  for node in null zero full random urandom tty; do
    touch "$r/dev/$node"
    mount --bind "/dev/$node" "$r/dev/$node"
  done
  mkdir "$r/dev/pts" "$r/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$r/dev/pts"
  ln -s pts/ptmx "$r/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$r/dev/shm"
  ln -s /proc/self/fd "$r/dev/fd"
  for fd in 0:stdin 1:stdout 2:stderr; do
    ln -s "/proc/self/fd/${fd%%:*}" "$r/dev/${fd#*:}"
  done
  mount -t proc proc "$r/proc"
  mount --bind "$archives" "$r/var/cache/apt/archives"

  if [ "$src" != - ]; then
    # The commit checked out, as a clone, with the changes not yet committed to
    # the files git tracks; nothing else of the checkout (no build folders).
    git clone -q "$src" "$r$checkout"
    if ! git -C "$src" diff --quiet HEAD; then
      git -C "$src" diff --binary HEAD | git -C "$r$checkout" apply
    fi
  fi

  env=(HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}"
       PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  [ -z "${JOBS:-}" ] || env+=(JOBS="$JOBS")
  # Not exec: this shell stays, to undo the mounts when the command ends.
  status=0
  chroot "$r" /usr/bin/env -i "${env[@]}" "$@" || status=$?
  exit $status
fi

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=BRONDAVI_DEBIAN_CACHE,BRONDAVI_DEBIAN${number}_ROOT,BRONDAVI_DEBIAN_KEEP,BRONDAVI_DEBIAN_ALSO,BRONDAVI_DEBIAN_CHECKS,JOBS \
    bash "$0" "$@"
fi
src=$(cd "$(dirname "$0")/.." && pwd)
checks=${BRONDAVI_DEBIAN_CHECKS:-test test-asan}
for check in $checks; do
  [[ $check =~ ^[a-z0-9-]+$ ]] || die "BRONDAVI_DEBIAN_CHECKS holds '$check', which is no make target"
done
[ -n "${checks// /}" ] || die "BRONDAVI_DEBIAN_CHECKS names no make target"
git -C "$src" rev-parse --verify -q HEAD >/dev/null || die "$src is not a git checkout"
cache=${BRONDAVI_DEBIAN_CACHE:-/var/cache/brondavi}
root_variable=BRONDAVI_DEBIAN${number}_ROOT
root=${!root_variable:-$cache/debian$number}
# Each release's packages apart, since apt locks its package folder for the
# whole of an install, and runs of two releases may go at the same time.
archives=$cache/apt-archives-$suite
start=$SECONDS

# in_root RUN SOURCE CMD...: CMD in the root, in namespaces of its own.
in_root() {
  unshare --mount --propagation private --pid --fork --mount-proc --kill-child \
    bash "$0" --in-namespace "$root" "$1" "$archives" "$2" "${@:3}"
}

if ! command -v mmdebstrap >/dev/null; then
  say "installing mmdebstrap"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends mmdebstrap
fi

# The Debian mirror comes from apt's own configuration: the sources that this
# machine takes its own release from, with the release's name changed to the
# one checked (bookworm -> trixie, bookworm-updates -> trixie-updates,
# bookworm-security -> trixie-security), and the same components.
. /etc/os-release
[ "${ID:-}" = debian ] && [ -n "${VERSION_CODENAME:-}" ] || die "this machine is not Debian with a release name"
mirrors=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' \
            'Target-Of: deb' 'Identifier: Packages' |
          awk -v from="$VERSION_CODENAME" -v to="$suite" '
            $2 == from || index($2, from "-") == 1 {
              key = $1 " " to substr($2, length(from) + 1)
              if (!(key in comps)) order[++n] = key
              if (index(comps[key] " ", " " $3 " ") == 0) comps[key] = comps[key] " " $3
            }
            END { for (i = 1; i <= n; i++) print "deb " order[i] comps[order[i]] }')
[ -n "$mirrors" ] || die "apt has no sources of Debian $VERSION_CODENAME to take a mirror from"
mapfile -t mirror_lines <<<"$mirrors"

mkdir -p "$archives/partial" "$(dirname "$root")"
exec 9>"$root.lock"
# One run at a time: runs share the package cache, which apt locks for the
# whole of an install, and no run's overlay may sit on a root that another
# run is making or upgrading.
if ! flock -n -x 9; then
  say "waiting for another run of this check to end (it holds $root.lock)"
  flock -x 9
fi
if [ ! -f "$root/$marker" ] || [ "$(cat "$root/$marker")" != "$mirrors" ]; then
  # No root, a half-made one, or one from other sources: it is made anew in a
  # folder beside it, which becomes the root only once it is complete.
  say "making a $name root in $root from:"
  printf '  %s\n' "${mirror_lines[@]}"
  rm -rf "$root.new" "$root"
  options=(--variant=apt --include="$base_packages")
  # Into the root's own apt configuration as well, for every later update there.
  [ -z "$testing" ] || options+=(--aptopt='Acquire::Check-Valid-Until "false"')
  if ! mmdebstrap "${options[@]}" "$suite" "$root.new" "${mirror_lines[@]}"; then
    rm -rf "$root.new"
    [ -z "$testing" ] || skip "mmdebstrap could not make the root from the mirror today (its messages are above)"
    die "mmdebstrap could not make the root"
  fi
  echo "$mirrors" >"$root.new/$marker"
  mv "$root.new" "$root"
elif [ -n "$(find "$root/$marker" -mmin +"$max_age_minutes")" ]; then
  # The marker is away while the root changes, so that an upgrade cut short
  # leaves a root that the next run makes anew rather than trusts.
  say "bringing the $name root in $root up to date"
  mv "$root/$marker" "$root/$marker.upgrading"
  if ! in_root - - /bin/sh -c 'export DEBIAN_FRONTEND=noninteractive &&
    apt-get update && apt-get -y dist-upgrade && apt-get autoclean && rm -rf /var/lib/apt/lists/*'; then
    [ -z "$testing" ] || skip "the root could not be brought up to date today (apt's messages are above)"
    die "the root could not be brought up to date"
  fi
  mv "$root/$marker.upgrading" "$root/$marker"
  touch "$root/$marker"
else
  say "using the $name root in $root"
fi
say "root ready in $((SECONDS - start)) s"

# This run's overlay: the root below, the run's changes above.
run=$(mktemp -d "$cache/run.XXXXXX")
cleanup() {
  if [ "${BRONDAVI_DEBIAN_KEEP:-}" = 1 ]; then
    say "the run's files are kept in $run/upper"
  else
    rm -rf "$run"
  fi
}
trap cleanup EXIT
mkdir "$run/upper" "$run/work" "$run/merged"

# The test packages first, so that packages that the release cannot give today
# are told apart from a failing test. Both commands then run, so that one run
# tells about both; it fails if either fails.
status=0
in_root "$run" "$src" /bin/bash -c '
  cd "$1"
  for gtk in $(printf "%s\n" $5 | awk "{ print /-gtk3\$/ ? 3 : 2 }" | sort -u); do
    if ! GTK=$gtk bash scripts/install-deps.sh test; then
      echo "debian$2-check: the test packages of the GTK $gtk build could not be installed" >&2
      exit 77
    fi
  done
  if [ -n "$4" ]; then
    echo "debian$2-check: installing besides the test packages: $4"
    [ -n "$(ls /var/lib/apt/lists/ 2>/dev/null | grep -v -e "^lock$" -e "^partial$")" ] || apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $4 || exit 78
  fi
  failed=()
  for check in $5; do
    case $check in
      *-gtk3) command="make ${check%-gtk3} GTK=3" ;;
      *) command="make $check" ;;
    esac
    started=$SECONDS
    if $command; then result=passed; else result=failed; failed+=("$command"); fi
    echo "debian$2-check: $command $result in $((SECONDS - started)) s"
  done
  [ ${#failed[@]} -eq 0 ] || { echo "debian$2-check: failed on $3: ${failed[*]}" >&2; exit 1; }
' bash "$checkout" "$number" "$name" "${BRONDAVI_DEBIAN_ALSO:-}" "$checks" || status=$?
if [ $status -eq 77 ]; then
  [ -z "$testing" ] || skip "the test packages cannot be installed today (install-deps.sh says why, above)"
  die "the test packages could not be installed on $name"
fi
[ $status -ne 78 ] || die "the packages asked for besides ours could not be installed on $name: $BRONDAVI_DEBIAN_ALSO"
[ $status -eq 0 ] || die "failed on $name in $((SECONDS - start)) s"
say "passed on $name in $((SECONDS - start)) s"
