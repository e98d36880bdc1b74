#!/usr/bin/env bash
# The installed AppStream file validates, and what it names exists and agrees with the project.
# Usage: metainfo.sh PREFIX BINDIR DATADIR METAINFO_ID VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
need appstreamcli
prefix=$1 bindir=$2 datadir=$3 id=$4 version=$5
metainfo=$prefix/$datadir/metainfo/$id.metainfo.xml

report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
  fail "appstreamcli rejects the metainfo: $report"
issues=$(echo "$report" | grep -E '^[IWEP]:' || true)
# The developer is named in a <developer> element, which AppStream 1.0 brought in
# place of <developer_name>. The validators before it (0.16 on Debian 12) know no
# such element and say so in one note; that note, and only it, is expected there.
# Any other version must have nothing to say.
validator=$(appstreamcli --version | grep -Eo '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -1)
if [ "${validator%%.*}" = 0 ]; then
  issues=$(echo "$issues" | grep -Ev '^I: [^:]+:[0-9]+: unknown-tag developer$' || true)
fi
if [ -n "$issues" ]; then
  echo "$issues"
  fail "appstreamcli $validator reports issues"
fi

tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo" | head -1; }
[ "$(tag id)" = "$id" ] || fail "the component id '$(tag id)' is not the file's name '$id'"
launchable=$(tag launchable)
[ -f "$prefix/$datadir/applications/$launchable" ] || fail "launchable $launchable is not installed"
binary=$(tag binary)
[ -x "$prefix/$bindir/$binary" ] || fail "provided binary $binary is not installed in $bindir"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
[ "$newest" = "$version" ] || fail "the newest release is '$newest', the project is $version"
echo "ok: $id, release $newest"
