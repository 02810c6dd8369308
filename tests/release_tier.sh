#!/bin/sh
# The release tier of make test: the real release/site, catalog and
# manifests, and the checks that judge a release, on small releases made
# in seconds from this tree and its build, without sbuild or a Windows
# build.  Each STEP is a test of its own (tests/CMakeLists.txt):
#   make      the small releases into OUT (below)
#   channels  checks/channels on the second site: each channel's judge
#   kept      checks/kept: the second site keeps every file of the first
#   browse    checks/browse: the second site in headless Chromium
#   faults    checks/fail --unbuilt: each fault that needs no build stops
#             the release
# The small releases, in OUT:
#   1/       a release of the tree's version: the source tarball, a
#            package for each suite that release.toml serves (the build's files,
#            installed and packed by dpkg-deb), a zip and an MSI (wixl, of
#            the native files), the keyring's package, SHA256SUMS and the
#            signatures, by a throwaway key in gnupg/; and 1/site/
#   tree/    a copy of the tree, committed, with the next version's entry
#            made by docs/releasing.md's steps, run verbatim
#   2/       the same of that version, from tree/, its site/ built on the
#            first (PREVIOUS_SITE)
#   keyring.pgp, keyring.asc, key  the keyring and the key's fingerprint
# Where a tool is missing, make exits 77 (a skip) with the reason, which
# OUT/skipped keeps for the other steps, unless RELEASE_TIER=required, as
# in CI, where that fails.
#   tests/release_tier.sh STEP BUILD OUT
set -eu
step=$1 build=$2 out=$3
repo=$(cd "$(dirname "$0")/.." && pwd)
me="release tier: $step"
# shellcheck source=scripts/lib.sh
. "$repo/scripts/lib.sh"
home=$("$repo/scripts/release-config" site)
if [ "$step" != make ]; then
	[ ! -f "$out/skipped" ] || skip "$(cat "$out/skipped")"
	[ -f "$out/done" ] || fail "no small releases in $out: the step make did not pass"
	export GNUPGHOME="$out/gnupg"
	case $step in
	channels)
		exec "$repo/checks/channels" "$out/2/site" "$home" \
			"${MANIFEST_SCHEMAS:-$(make -s --no-print-directory -C "$repo" manifest-schemas)}" ;;
	kept) exec "$repo/checks/kept" "$out/1/site" "$out/2/site" ;;
	browse) exec "$repo/checks/browse" "$out/2/site" "$out/pictures" ;;
	faults)
		GPG_KEY=$(cat "$out/key") exec "$repo/checks/fail" --unbuilt "$out/tree" "$out/2" "$out/keyring" \
			"$out/1/site" ;;
	*) echo "usage: tests/release_tier.sh make|channels|kept|browse|faults BUILD OUT" >&2 && exit 2 ;;
	esac
fi
rm -rf "$out"
mkdir -p "$out"
missing=""
for tool in git pandoc gpg gpgv sqv wixl msiinfo dpkg-deb dch chromium linkchecker; do
	command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
# The channels' writers and judges name their own packages.
for pkg in $("$repo/scripts/release-config" packages); do
	case "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" in
	*" installed") ;;
	*) missing="$missing $pkg" ;;
	esac
done
git -C "$repo" rev-parse --git-dir >/dev/null 2>&1 || missing="$missing a-git-checkout"
schemas=${MANIFEST_SCHEMAS:-$(make -s --no-print-directory -C "$repo" manifest-schemas)}
[ -d "$schemas" ] || missing="$missing the-manifests'-schemas($schemas)"
if [ -n "$missing" ]; then
	[ "${RELEASE_TIER:-}" != required ] || fail "the release tier lacks:$missing"
	echo "the release tier lacks:$missing (make test installs them)" >"$out/skipped"
	skip "$(cat "$out/skipped")"
fi
RELEASE_SUITES=$("$repo/scripts/release-config" suites)
export GNUPGHOME="$out/gnupg"
at_exit() {
	[ ! -d "$GNUPGHOME" ] || gpgconf --kill all
}
mkdir -m 700 "$GNUPGHOME"

# The tree as it is, uncommitted changes and all, committed in a copy.
tree=$out/tree
mkdir "$tree"
# shellcheck disable=SC2016 # the inner shell's own expansions
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
	xargs -0 sh -c 'for f; do [ ! -e "$f" ] || printf "%s\0" "$f"; done' sh |
	tar --null -T - -cf -) | tar -xf - -C "$tree"
git -C "$tree" init -q
git -C "$tree" add -A
git -C "$tree" -c user.name=tier -c user.email=tier@tonegrid.invalid commit -qm "the tree"
first=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Timestamp)

# The throwaway key, made a day before the first release's date.
gpg --batch --quiet --passphrase '' --faked-system-time "$((first - 86400))!" \
	--quick-gen-key "tonegrid release tier <tier@tonegrid.invalid>" ed25519 sign never 2>/dev/null
GPG_KEY=$("$repo/scripts/fingerprints" --list tier@tonegrid.invalid)
export GPG_KEY RELEASE_SUITES
echo "$GPG_KEY" >"$out/key"
keyring=$out/keyring
SOURCE_DATE_EPOCH=$first "$repo/release/keyring" "$keyring"

# The build's files, as the package installs them.
staged=$out/staged
DESTDIR=$staged cmake --install "$build" --prefix /usr >/dev/null
arch=$(dpkg --print-architecture)
maintainer=$(sed -n 's/^Maintainer: //p' "$repo/debian/control")

release() { # TREE RELEASE: the small release of TREE's version into RELEASE
	t=$1 rel=$2
	version=$(dpkg-parsechangelog -l "$t/debian/changelog" -S Version)
	SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$t/debian/changelog" -S Timestamp)
	export SOURCE_DATE_EPOCH
	mkdir -p "$rel"
	git -C "$t" archive --format=tar --prefix="tonegrid-$version/" HEAD | gzip -9n >"$rel/tonegrid-$version.tar.gz"
	for suite in $RELEASE_SUITES; do
		pkg=$out/pkg-$suite
		rm -rf "$pkg" && cp -a "$staged" "$pkg" && mkdir "$pkg/DEBIAN"
		# appstream-generator lists a package's files from its md5sums.
		(cd "$pkg" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
		printf 'Package: tonegrid\nVersion: %s\nArchitecture: %s\nMaintainer: %s\nDescription: %s\n' \
			"$version$("$repo/scripts/suite-suffix" "$suite")" "$arch" "$maintainer" \
			"the release tier's stand-in of the package" >"$pkg/DEBIAN/control"
		dpkg-deb --root-owner-group --build "$pkg" "$rel/" >/dev/null
	done
	"$t/packaging/keyring/build" "$keyring" "$rel" >/dev/null
	win=$out/win-$version
	mkdir -p "$win/tonegrid-$version-win64"
	cp "$build/tonegrid" "$win/tonegrid-$version-win64/tonegrid.exe"
	cp "$t/LICENSE" "$win/tonegrid-$version-win64/LICENSE.txt"
	cp "$t/LICENSE" "$win/tonegrid-$version-win64/FLTK-LICENSE.txt"
	cp "$t/data/org.tonegrid.Tonegrid.ico" "$win/tonegrid.ico"
	(cd "$win" && python3 -m zipfile -c "$rel/tonegrid-$version-win64.zip" "tonegrid-$version-win64")
	product=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' \
		"tonegrid-tier-$version")
	sed -e "s|@product_code@|$product|; s|@msi_version@|$version|; s|@PROJECT_VERSION@|$version|" \
		-e "s|@upgrade_code@|6F1C2A1E-7B0E-4C55-9B7A-3D1A2B4C5D6E|; s|@dist@|tonegrid-$version-win64|g" \
		"$t/packaging/windows/tonegrid.wxs.in" >"$win/tonegrid.wxs"
	(cd "$win" && wixl -a x64 -o "$rel/tonegrid-$version-x64.msi" tonegrid.wxs)
	"$t/release/sign" --detach "$rel/tonegrid-$version.tar.gz" "$keyring.pgp"
	# shellcheck disable=SC2094 # find leaves out the file being written
	(cd "$rel" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
		xargs sha256sum >SHA256SUMS)
	"$t/release/sign" --detach "$rel/SHA256SUMS" "$keyring.pgp"
	"$t/release/site" "$rel" "$keyring"
}

release "$repo" "$out/1"
# The next version, by the steps that docs/releasing.md gives, verbatim:
# an entry by debian/control's maintainer, for a real distribution.
"$repo/scripts/doc-block" "$repo/docs/releasing.md" "The steps of a release" >"$out/bump"
(cd "$tree" && sh -eu "$out/bump") >"$out/bump.log" 2>&1 ||
	{ cat "$out/bump.log" >&2; fail "docs/releasing.md's steps for a new version failed: $(cat "$out/bump")"; }
[ "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)" != \
	"$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)" ] || fail "the documented bump gave no new version"
[ "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Maintainer)" = "$maintainer" ] ||
	fail "the documented bump's entry is by $(dpkg-parsechangelog -l "$tree/debian/changelog" -S Maintainer), not $maintainer"
distribution=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Distribution)
case $distribution in
unstable | experimental) ;;
*) grep -q "^[^,]*,[^,]*,$distribution," /usr/share/distro-info/debian.csv ||
	fail "the documented bump's entry is for '$distribution', no Debian distribution" ;;
esac
[ -z "$(git -C "$tree" status --porcelain)" ] || fail "the documented bump left changes uncommitted"
PREVIOUS_SITE=$out/1/site release "$tree" "$out/2"
touch "$out/done"
echo "$me: $out/2/site holds the releases $(find "$out/2/site/download" -mindepth 1 -maxdepth 1 -type d -printf '%f ' | sort)"
