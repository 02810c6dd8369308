#!/bin/sh
# fresh-root ends every process of its own PID namespace on exit, and no
# other: run in a PID namespace of this test's own, beside a sentinel
# process, with FRESH_NAMESPACED=1 in its environment (which it once took
# as a sign that it was namespaced already), it fails on a release that
# the archive does not have, which its namespaces' scheduler finds before
# any root is made, and the sentinel must live on.  Its scheduler, which
# kills all else in its namespace on exit, refuses to start where it is not
# that namespace's first process.  As root, as fresh-root needs.
#   tests/fresh_root_kill_test.sh
# (The test runs itself again, as tests/fresh_root_kill_test.sh --inside
# REPO TMP, as its namespace's first process.)
set -eu

if [ "${1:-}" = --inside ]; then
	repo=$2 tmp=$3
	sleep 600 &
	sentinel=$!
	FRESH_NAMESPACED=1 FRESH_CACHE=$tmp/cache "$repo/roots/fresh-root" no-such-release \
		>"$tmp/fresh.log" 2>&1 && echo "fresh-root passed a release that does not exist" >"$tmp/wrong"
	kill -0 "$sentinel" 2>/dev/null || echo "fresh-root killed a process beside it" >>"$tmp/wrong"
	status=0
	"$repo/roots/schedule" no-such-release >"$tmp/schedule.log" 2>&1 || status=$?
	[ "$status" -eq 2 ] || echo "the scheduler, not a first process, ran (status $status)" >>"$tmp/wrong"
	kill -0 "$sentinel" 2>/dev/null || echo "the scheduler killed a process beside it" >>"$tmp/wrong"
	kill "$sentinel" 2>/dev/null || true
	exit 0
fi

me="fresh-root kill test"
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$repo/scripts/lib.sh"
need_root "fresh-root makes namespaces and roots"
scratch kill-test
unshare --pid --fork --mount-proc "$repo/tests/fresh_root_kill_test.sh" --inside "$repo" "$tmp"
if [ -e "$tmp/wrong" ]; then
	sed 's/^/fresh-root kill test: /' "$tmp/wrong" >&2
	echo "fresh-root said:" >&2
	cat "$tmp/fresh.log" "$tmp/schedule.log" >&2
	exit 1
fi
grep -q 'lacks the suites no-such-release' "$tmp/fresh.log" || {
	echo "fresh-root kill test: fresh-root failed otherwise:" >&2
	cat "$tmp/fresh.log" >&2
	exit 1
}
echo "fresh-root kill test: fresh-root failed as it should, and the process beside it lived on"
echo "fresh-root kill test: the scheduler refused to start: $(cat "$tmp/schedule.log")"
