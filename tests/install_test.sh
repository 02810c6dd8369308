#!/bin/sh
# Installs the build into a temporary prefix, once with --prefix and once
# with DESTDIR, checks and validates the installed files, and runs the
# installed binary under a private X server.
#   install_test.sh BUILD_DIR [EMULATOR] DISPLAY_TESTS
set -eu
me="install test"
build=$1
shift
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
scratch install

id=org.tonegrid.Tonegrid
check_tree() {
	root=$1
	share=$root/share
	[ -x "$root/bin/tonegrid" ] || fail "no executable $root/bin/tonegrid"
	for f in applications/$id.desktop metainfo/$id.metainfo.xml man/man1/tonegrid.1 \
		icons/hicolor/scalable/apps/$id.svg icons/hicolor/48x48/apps/$id.png \
		icons/hicolor/128x128/apps/$id.png; do
		[ -s "$share/$f" ] || fail "no $share/$f"
	done
	out=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1) ||
		fail "desktop entry invalid: $out"
	[ -z "$out" ] || fail "desktop-file-validate: $out"
	# No errors and no warnings; infos and pedantic notes may differ by version.
	out=$(appstreamcli validate --no-net --no-color "$share/metainfo/$id.metainfo.xml" 2>&1) ||
		fail "metainfo invalid: $out"
	! echo "$out" | grep -q '^[EW]:' || fail "appstreamcli: $out"
	warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
		"$share/man/man1/tonegrid.1" 2>&1 >/dev/null)
	[ -z "$warnings" ] || fail "man page warnings: $warnings"
	LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$share/man/man1/tonegrid.1" 2>/dev/null |
		grep -q "EXIT STATUS" || fail "man page does not render"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_tree "$tmp/prefix"

DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/tonegrid >/dev/null
check_tree "$tmp/dest/opt/tonegrid"

# The installed binary draws the ramp, is known by its desktop entry, and
# ends on Escape and on close.
log=$(TONEGRID_BIN="$tmp/prefix/bin/tonegrid" "$@" \
	--gtest_filter='OnScreen.*/X11:-*Storm*:*Arguments*:*Step*:*Zoom*' 2>&1) ||
	fail "installed binary: $log"
echo "$log" | grep -q '^\[  PASSED  \] 3 tests' || fail "the display tests did not run: $log"
echo "install test: passed"
