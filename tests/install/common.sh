# Shared by the install tests: failing with a message, and the list of files that
# a default installation puts under its prefix.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (make test installs it: scripts/install-deps.sh test)"
  done
}

# expected_files BINDIR DATADIR MANDIR METAINFO_ID: the installed files, relative to the prefix.
expected_files() {
  local bindir=$1 datadir=$2 mandir=$3 id=$4
  echo "$bindir/brondavi"
  echo "$datadir/applications/brondavi.desktop"
  for size in 16 32 48 64 128 256; do
    echo "$datadir/icons/hicolor/${size}x${size}/apps/brondavi.png"
  done
  echo "$datadir/metainfo/$id.metainfo.xml"
  echo "$mandir/man6/brondavi.6.gz"
}
