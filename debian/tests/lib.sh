# shellcheck shell=sh
# What the tests share; sourced.
set -eu

fail() {
	echo "$0: $*" >&2
	exit 1
}

# The FLTK release the installed program runs with (say 1.4.3): the
# version of the toolkit's library package that the package depends on
# (libfltk1.4, or libfltk1.3t64 since Debian 13's 64-bit time_t), of the
# package's architecture, which may be foreign to the test's own tools.
fltk_release() {
	lib=$(dpkg-query -W -f '${Depends}' tonegrid | grep -o 'libfltk1\.[0-9][^ ,]*' | head -n 1)
	version=$(dpkg-query -W -f '${Version}' "$lib:$(dpkg-query -W -f '${Architecture}' tonegrid)" 2>/dev/null | sed 's/^[0-9]*://; s/-[^-]*$//')
	[ -n "$version" ] || fail "tonegrid depends on no installed FLTK library (${lib:-none named})"
	echo "$version"
}

# Builds the source tree's TARGETs in $AUTOPKGTEST_TMP/build, for the
# installed program: tools SUITE TARGET..., SUITE ON to build the suite.
tools() {
	build=$AUTOPKGTEST_TMP/build
	suite=$1
	shift
	cmake -S . -B "$build" -DBUILD_TESTING="$suite" -DTONEGRID_TEST_PROGRAM=/usr/bin/tonegrid \
		-DTONEGRID_TEST_FLTK="$fltk" >/dev/null
	cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
}

fltk=$(fltk_release)
