# The shell library of the project's tests, checks and release scripts,
# sourced after set -eu with $me set to the name their messages go by:
#   fail MESSAGE        says MESSAGE on stderr, as $me's, and exits 1
#   skip WHY            says why a test cannot run here, and exits 77,
#                       which ctest counts as a skip
#   need_root WHAT      fails unless root runs it: WHAT needs root
#   scratch NAME [DIR]  makes $tmp, a new folder in DIR (default TMPDIR,
#                       else /tmp), removed on any exit
# and the cases of a check, as git's t/test-lib.sh runs them: all of them,
# whatever fails, each named, and a count at the end:
#   case_ NAME FUNCTION [ARG...]  runs FUNCTION in a subshell with set -e,
#                       its output shown; then "ok N - NAME", or "not ok
#                       N - NAME" with the status it ended with
#   after NAME...       in a case: it cannot run unless each case NAME
#                       passed, and says so (counting as failed)
#   cases_done          prints "N passed, M failed"; exits 1 if any failed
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

cases_passed=0 cases_failed=0 cases_failed_names=""
case_() {
	cases_name=$1
	shift
	echo "$me: - $cases_name"
	# Not in a condition, where the shell would turn set -e off inside.
	set +e
	(
		set -e
		"$@"
	)
	cases_status=$?
	set -e
	if [ "$cases_status" -eq 0 ]; then
		cases_passed=$((cases_passed + 1))
		echo "$me: ok $((cases_passed + cases_failed)) - $cases_name"
	else
		cases_failed=$((cases_failed + 1))
		cases_failed_names="$cases_failed_names$cases_name
"
		echo "$me: not ok $((cases_passed + cases_failed)) - $cases_name (status $cases_status)"
	fi
}

after() {
	for cases_need; do
		if printf '%s' "$cases_failed_names" | grep -qxF -- "$cases_need"; then
			echo "$me: cannot run, as '$cases_need' failed" >&2
			exit 1
		fi
	done
}

cases_done() {
	echo "$me: $cases_passed passed, $cases_failed failed"
	if [ "$cases_failed" -ne 0 ]; then
		printf '%s' "$cases_failed_names" | sed "s/^/$me: failed: /" >&2
		exit 1
	fi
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
