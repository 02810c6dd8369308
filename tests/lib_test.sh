#!/bin/sh
# scripts/lib.sh, under dash and bash: fail says its message as the
# script's and exits 1; skip exits 77; need_root passes as root and fails
# otherwise; scratch's folder and at_exit's clean-up go on every exit, a
# TERM included, and at_exit sees the exit status; a folder that cannot be
# removed turns a passing exit into a failure that says so; a check's
# cases all run, a failed command failing its case, each failure named,
# a case after a failed one saying it cannot run, and a count at the end.
#   lib_test.sh LIB
set -eu
lib=$(realpath "$1")
me="lib test"
# shellcheck source=scripts/lib.sh
. "$lib"
scratch lib-test
out=$tmp/out

# A script of BODY that sources the library, run by SHELL: its status, with
# what it said on stderr in $out.err and on stdout in $out.
script() { # SHELL BODY
	printf 'set -eu\nme=demo\n. "%s"\n%s\n' "$lib" "$2" >"$tmp/demo"
	status=0
	"$1" "$tmp/demo" >"$out" 2>"$out.err" || status=$?
}
for sh in dash bash; do
	# Each case: the body, the status it must end with, what its stderr must hold.
	while IFS='|' read -r body want said; do
		script "$sh" "$body"
		[ "$status" -eq "$want" ] || fail "$sh: '$body' ended with $status, not $want: $(cat "$out.err")"
		grep -qF -- "$said" "$out.err" || fail "$sh: '$body' said '$(cat "$out.err")', not '$said'"
	done <<-'CASES'
		fail "it broke"|1|demo: it broke
		skip "no display"|77|demo: skipped: no display
		at_exit() { echo "at_exit saw $rc" >&2; }; false|1|at_exit saw 1
		at_exit() { echo "at_exit saw $rc" >&2; }; true|0|at_exit saw 0
		at_exit() { false; }; echo quiet >&2|0|quiet
	CASES

	# shellcheck disable=SC2016 # the demo's own expansions
	script "$sh" 'scratch demo; echo "$tmp"; touch "$tmp/file"; exit 3'
	[ "$status" -eq 3 ] || fail "$sh: scratch's script ended with $status, not 3"
	made=$(cat "$out")
	case $made in "${TMPDIR:-/tmp}"/tonegrid-demo.*) ;; *) fail "$sh: scratch made '$made', not in TMPDIR" ;; esac
	[ ! -e "$made" ] || fail "$sh: $made outlived its script"

	# A TERM while the script runs: at_exit runs and sees 143, the status
	# it ends with, and its folder goes.
	# shellcheck disable=SC2016 # the demo's own expansions
	printf 'set -eu\nme=demo\n. "%s"\nscratch demo\nat_exit() { echo "at_exit saw $rc" >&2; }\necho "$tmp"\nwhile :; do sleep 0.1; done\n' \
		"$lib" >"$tmp/demo"
	# Its output goes to a file of its own, which the shell's child creates
	# after the fork: a line in it says that the demo runs, with its traps.
	term_out=$tmp/term-$sh
	"$sh" "$tmp/demo" >"$term_out" 2>"$out.err" &
	pid=$!
	started=$(date +%s)
	until [ -s "$term_out" ] || [ "$(date +%s)" -gt $((started + 30)) ]; do
		sleep 0.05
	done
	made=$(cat "$term_out")
	if [ ! -d "$made" ]; then
		kill "$pid" 2>/dev/null || true
		status=0
		wait "$pid" || status=$?
		fail "$sh: the script had made no folder ('$made') $(($(date +%s) - started)) s after its start; it ended with status $status: $(cat "$out.err")"
	fi
	kill -TERM "$pid"
	status=0
	wait "$pid" || status=$?
	[ "$status" -eq 143 ] || fail "$sh: the TERMed script ended with $status, not 143: $(cat "$out.err")"
	grep -qx "at_exit saw 143" "$out.err" || fail "$sh: at_exit did not run on the TERM: '$(cat "$out.err")'"
	[ ! -e "$made" ] || fail "$sh: $made outlived a TERM"

	# A folder that cannot be removed, even by root (one of /proc): a
	# passing script fails, and says so.
	# shellcheck disable=SC2016 # the demo's own expansion
	script "$sh" 'tmp=/proc/$$/ns'
	[ "$status" -eq 1 ] || fail "$sh: a folder left behind ended the script with $status, not 1"
	grep -qF "demo: could not remove /proc/" "$out.err" || fail "$sh: a folder left behind, but '$(cat "$out.err")'"
	echo "lib test: $sh: fail, skip, at_exit and scratch, on exit, on TERM and when removal fails"

	# Four cases, three failing: by fail, by a command that set -e stops
	# at, and by needing a failed one.
	script "$sh" "$(cat <<-'BODY'
		passes() { echo "proved"; }
		by_fail() { fail "a seeded fault"; }
		by_command() { false; echo "ran on after false"; }
		needs_it() { after "by fail"; echo "ran after a failed case"; }
		case_ "passes" passes
		case_ "by fail" by_fail
		case_ "by a command" by_command
		case_ "needs by fail" needs_it
		cases_done
	BODY
	)"
	[ "$status" -eq 1 ] || fail "$sh: cases with three failures ended with $status, not 1"
	for want in "demo: ok 1 - passes" "demo: not ok 2 - by fail (status 1)" \
		"demo: not ok 3 - by a command (status 1)" "demo: not ok 4 - needs by fail (status 1)" \
		"demo: 1 passed, 3 failed" "proved"; do
		grep -qxF -- "$want" "$out" || fail "$sh: the cases' output lacks '$want': $(cat "$out")"
	done
	for want in "demo: a seeded fault" "demo: cannot run, as 'by fail' failed" \
		"demo: failed: by fail" "demo: failed: by a command" "demo: failed: needs by fail"; do
		grep -qxF -- "$want" "$out.err" || fail "$sh: the cases' stderr lacks '$want': $(cat "$out.err")"
	done
	! grep -q "^ran " "$out" || fail "$sh: a case went on after its fault: $(cat "$out")"
	script "$sh" 'one() { true; }; case_ "one" one; case_ "two" one; cases_done'
	if [ "$status" -ne 0 ] || ! grep -qxF "demo: 2 passed, 0 failed" "$out"; then
		fail "$sh: two passing cases ended with $status: $(cat "$out") $(cat "$out.err")"
	fi
	echo "lib test: $sh: every case runs, each failure is named, and the count ends it"
done

script dash "need_root 'it maps ids'"
if [ "$(id -u)" -eq 0 ]; then
	[ "$status" -eq 0 ] || fail "need_root failed as root: $(cat "$out.err")"
else
	if [ "$status" -ne 1 ] || ! grep -qF "demo: must run as root: it maps ids" "$out.err"; then
		fail "need_root as $(id -un): status $status, '$(cat "$out.err")'"
	fi
fi
echo "lib test: need_root, as $(id -un)"
