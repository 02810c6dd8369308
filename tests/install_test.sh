#!/bin/sh
# Installs the build into a temporary prefix, once with --prefix and once
# with DESTDIR, checks the three installed files, and runs the installed
# binary under a private X server.
#   install_test.sh BUILD_DIR DISPLAY_TESTS
set -eu
build=$1
display_tests=$2
tmp=$(mktemp -d /tmp/tonegrid-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

check_tree() {
	root=$1
	[ -x "$root/bin/tonegrid" ] || fail "no executable $root/bin/tonegrid"
	[ -f "$root/share/applications/tonegrid.desktop" ] || fail "no desktop entry in $root"
	[ -f "$root/share/man/man1/tonegrid.1" ] || fail "no man page in $root"
	out=$(desktop-file-validate "$root/share/applications/tonegrid.desktop" 2>&1) ||
		fail "desktop entry invalid: $out"
	[ -z "$out" ] || fail "desktop-file-validate: $out"
	warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
		"$root/share/man/man1/tonegrid.1" 2>&1 >/dev/null)
	[ -z "$warnings" ] || fail "man page warnings: $warnings"
	LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$root/share/man/man1/tonegrid.1" 2>/dev/null |
		grep -q "EXIT STATUS" || fail "man page does not render"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_tree "$tmp/prefix"

DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/tonegrid >/dev/null
check_tree "$tmp/dest/opt/tonegrid"

# The installed binary draws the ramp and ends on Escape and on close.
log=$(TONEGRID_BIN="$tmp/prefix/bin/tonegrid" "$display_tests" \
	--gtest_filter='OnScreen.StartShowsTheRampTwice:OnScreen.EscapeOrCloseEndsWithStatusZeroSilently' 2>&1) ||
	fail "installed binary: $log"
echo "$log" | grep -q '^\[  PASSED  \] 2 tests' || fail "the display tests did not run: $log"
echo "install test: passed"
