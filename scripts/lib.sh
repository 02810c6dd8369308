# The shell library of the project's tests, checks and release scripts,
# sourced after set -eu with $me set to the name their messages go by:
#   fail MESSAGE        says MESSAGE on stderr, as $me's, and exits 1
#   skip WHY            says why a test cannot run here, and exits 77,
#                       which ctest counts as a skip
#   need_root WHAT      fails unless root runs it: WHAT needs root
#   scratch NAME [DIR]  makes $tmp, a new folder in DIR (default TMPDIR,
#                       else /tmp), removed on any exit
# Every exit runs at_exit, which a script defines for its own clean-up
# (servers to end, agents to kill, a half-made file to remove; $rc holds
# the exit status there), and then removes $tmp.  INT, TERM and
# HUP exit with 143, so that dash, which runs no EXIT trap on a signal,
# cleans up on them too.
# shellcheck shell=sh
# shellcheck disable=SC2154 # me: set by the script that sources this

fail() {
	echo "$me: $*" >&2
	exit 1
}

skip() {
	echo "$me: skipped: $*" >&2
	exit 77
}

need_root() {
	[ "$(id -u)" -eq 0 ] || fail "must run as root: $*"
}

tmp=""
scratch() {
	tmp=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/tonegrid-$1.XXXXXX")
}

at_exit() { :; }

# shellcheck disable=SC2317 # run by the trap
lib_exit() {
	rc=$?
	at_exit || true
	if [ -n "$tmp" ] && ! rm -rf "$tmp"; then
		echo "$me: could not remove $tmp" >&2
		[ "$rc" -ne 0 ] || rc=1
	fi
	exit "$rc"
}
trap lib_exit EXIT
trap 'exit 143' INT TERM HUP
