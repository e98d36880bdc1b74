#!/usr/bin/env bash
# Builds the Debian package with CPack in a scratch folder, checks its control fields
# and contents, and runs lintian on it, which must report no errors and no
# missing hardening (builds without optimisation or with sanitizers have no
# fortified calls, by design).
# Usage: debian_package.sh CPACK CPACK_CONFIG WORK_DIR BINDIR DATADIR MANDIR VERSION fortified|unfortified
#          PACKAGE GTK_SONAME OTHER_PACKAGE
# PACKAGE is the build's package (brondavi on GTK 2, brondavi-gtk3 on GTK 3),
# GTK_SONAME the GTK library it links, OTHER_PACKAGE the other build's package,
# which holds the same files and so must be conflicted with and replaced.
set -euo pipefail
. "$(dirname "$0")/common.sh"
need dpkg-deb dpkg-shlibdeps dpkg-architecture lintian file
cpack=$1 config=$2 work=$3 bindir=$4 datadir=$5 mandir=$6 version=$7 kind=$8
package=$9 gtk=${10} other=${11}

rm -rf "$work"
"$cpack" --config "$config" -B "$work" >"$work.log" 2>&1 || { cat "$work.log" >&2; fail "cpack failed"; }
deb=$(ls "$work/${package}_"*.deb)
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
# Both builds come from one source, which the changelog below names.
[ "$(field Source)" = brondavi ] || fail "Source is '$(field Source)', not brondavi"
for relation in Conflicts Replaces; do
  [ "$(field $relation)" = "$other" ] || fail "$relation is '$(field $relation)', not $other, which holds the same files"
done
if [ "$package" != brondavi ]; then
  [ "$(field Provides)" = brondavi ] || fail "Provides is '$(field Provides)', not brondavi"
fi
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ -n "$(field Homepage)" ] || fail "no Homepage"
# Dependencies come from dpkg-shlibdeps reading the executable: without it there would be none.
depends=$(field Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',' '\n' | awk '{print $1}')
# Each library is depended on by the name of the package that holds it on this
# release: Debian 13 renamed many for 64-bit time (libgtk2.0-0t64, libglib2.0-0t64).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in "$gtk" libglib-2.0.so.0 libc.so.6 libstdc++.so.6; do
  lib=$(dpkg-query -S "*/$multiarch/$soname" 2>/dev/null | sed 's/[:,].*//' | sort -u)
  [ "$(echo "$lib" | wc -w)" = 1 ] || fail "no single installed package holds $soname: '$lib'"
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib, which holds $soname"
done

expected=$( (expected_files "usr/$bindir" "usr/$datadir" "usr/$mandir" org.example.brondavi
             echo "usr/share/doc/$package/copyright"
             echo "usr/share/doc/$package/changelog.gz") | sort)
actual=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
  diff -u <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2 || true
  fail "the package's files (+) differ from the expected list (-)"
fi
dpkg-deb -x "$deb" "$work/root"
changelog=$(zcat "$work/root/usr/share/doc/$package/changelog.gz" | head -1)
grep -q "^brondavi ($version) " <<<"$changelog" || fail "the changelog's newest entry is: $changelog"

# Lintian warns that it runs as root; that line is not about the package.
report=$(lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
if grep -q '^E:' <<<"$report"; then
  fail "lintian reports errors"
fi
unhardened=hardening-no-bindnow
[ "$kind" = unfortified ] || unhardened="$unhardened|hardening-no-fortify-functions"
if echo "$report" | grep -Eq "$unhardened"; then
  fail "lintian finds the executable not hardened"
fi
echo "ok: lintian reports no errors and nothing missing in the hardening"
