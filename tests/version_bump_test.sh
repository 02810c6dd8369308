#!/bin/sh
# The version has one owner, debian/changelog: in a clone of HEAD whose
# changelog alone gets a new entry, by the steps that docs/releasing.md
# gives, run verbatim, make deb passes with lintian, and make release
# names every artifact by it and stamps it into each: the
# source tarball's folder, each Debian release's package's version (the
# new one, +debNu1), its man page and metainfo (the new one itself), the
# Windows program's version resource and manifest, and the MSI's
# ProductVersion.
#   tests/version_bump_test.sh [FLTK_SOURCE]
set -eu
me="version bump test"
repo=$(cd "$(dirname "$0")/.." && pwd)
fltk_source=${1:-$(make -s --no-print-directory -C "$repo" fltk-source)}
# shellcheck source=scripts/lib.sh
. "$repo/scripts/lib.sh"
"$repo/scripts/install-deps" git dpkg-dev devscripts msitools unzip binutils icoutils distro-info-data
scratch bump /var/tmp

git clone -q "$repo" "$tmp/src"
cd "$tmp/src"
old=$(dpkg-parsechangelog -S Version)
"$repo/scripts/doc-block" "$repo/docs/releasing.md" "The steps of a release" >"$tmp/bump"
sh -eu "$tmp/bump" || fail "docs/releasing.md's steps for a new version failed: $(cat "$tmp/bump")"
new=$(dpkg-parsechangelog -S Version)
[ "$new" != "$old" ] || fail "the documented steps gave no new version"
[ "$(git diff --stat HEAD~1 | tail -n 1)" = " 1 file changed, 6 insertions(+)" ] ||
	fail "the bump changed more than the changelog"
DEB_BUILD_OPTIONS=nocheck make deb >"$tmp/deb.log" 2>&1 || { tail -n 40 "$tmp/deb.log" && fail "make deb failed on the new entry"; }
echo "version bump test: the documented steps gave $new, and make deb passes with lintian"
make release FLTK_SOURCE="$fltk_source" >"$tmp/release.log" 2>&1 || { tail -n 40 "$tmp/release.log" && fail "make release failed"; }
out=$tmp/src/build-release
arch=$(dpkg --print-architecture)
debs() { # VERSION: the names of its packages, one for each suite
	for suite in $(scripts/release-config suites); do
		echo "tonegrid_$1$("$repo/scripts/suite-suffix" "$suite")_$arch.deb"
	done
}
for f in "tonegrid-$new.tar.gz" $(debs "$new") "tonegrid-$new-win64.zip" "tonegrid-$new-x64.msi"; do
	[ -f "$out/$f" ] || fail "no $f in the release: $(ls "$out")"
	grep -q "  $f\$" "$out/SHA256SUMS" || fail "SHA256SUMS does not list $f"
done
for f in "tonegrid-$old.tar.gz" $(debs "$old") "tonegrid-$old-win64.zip" "tonegrid-$old-x64.msi"; do
	[ ! -e "$out/$f" ] || fail "$f, of the old version, is in the release"
done
echo "version bump test: the release's files are named $new"

tar -tzf "$out/tonegrid-$new.tar.gz" | grep -qv "^tonegrid-$new/" && fail "the tarball's files lie outside tonegrid-$new/"
for deb in $(debs "$new"); do
	version=${deb#tonegrid_}
	version=${version%_"$arch".deb}
	[ "$(dpkg-deb -f "$out/$deb" Version)" = "$version" ] || fail "$deb's version is $(dpkg-deb -f "$out/$deb" Version)"
	rm -rf "$tmp/deb"
	dpkg-deb -x "$out/$deb" "$tmp/deb"
	grep -q "<release version=\"$new\"" "$tmp/deb/usr/share/metainfo/org.tonegrid.Tonegrid.metainfo.xml" ||
		fail "$deb's metainfo names no release $new"
	zcat "$tmp/deb/usr/share/man/man1/tonegrid.1.gz" | head -n 1 | grep -q "\"tonegrid $new\"" ||
		fail "$deb's man page is not of $new"
done
unzip -q "$out/tonegrid-$new-win64.zip" -d "$tmp/zip"
strings -e l "$tmp/zip/tonegrid-$new-win64/tonegrid.exe" | grep -qx "$new" ||
	fail "tonegrid.exe's version resource is not $new"
"$repo/checks/manifest" "$tmp/zip/tonegrid-$new-win64/tonegrid.exe" "$new"
msiinfo export "$out/tonegrid-$new-x64.msi" Property | tr -d '\r' | grep -qx "ProductVersion	$new" ||
	fail "the MSI's ProductVersion is not $new: $(msiinfo export "$out/tonegrid-$new-x64.msi" Property | grep ProductVersion)"
echo "version bump test: the tarball, each suite's package ($new+debNu1) with its man page and metainfo, tonegrid.exe and the MSI say $new"
