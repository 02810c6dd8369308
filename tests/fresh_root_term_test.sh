#!/bin/sh
# A TERM to fresh-root while it builds or tests the package (sbuild or
# autopkgtest running) ends the whole run within a minute, and leaves no
# process, no mount and no folder behind, in /tmp or /var/tmp.  As root;
# it makes bookworm's base tarball and runs its new user's steps first, some
# minutes.
#   tests/fresh_root_term_test.sh
set -eu
me="fresh-root TERM test"
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$repo/scripts/lib.sh"
need_root "fresh-root makes namespaces and roots"
snapshot() { # FILE: the processes, mounts and temporary folders now
	{
		ps -e -o pid= | sed 's/^ */process /'
		sed -n 's/^[^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .*/mount \1/p' /proc/self/mountinfo
		find /tmp /var/tmp -mindepth 1 -maxdepth 1 | sed 's/^/folder /'
	} | sort >"$1"
}
scratch term-test /var/tmp
snapshot "$tmp/before"

FRESH_JOBS=1 "$repo/roots/fresh-root" --deb bookworm >"$tmp/log" 2>&1 &
fresh=$!
waited=0
until pgrep -f 'userns (sbuild|autopkgtest) ' >/dev/null; do
	kill -0 "$fresh" 2>/dev/null || { cat "$tmp/log" >&2 && fail "fresh-root ended before its package"; }
	[ "$waited" -lt 1800 ] || fail "no package built after 30 minutes"
	sleep 1
	waited=$((waited + 1))
done
echo "fresh-root TERM test: sbuild or autopkgtest runs after $waited s; TERM to fresh-root"
kill -TERM "$fresh"
waited=0
while kill -0 "$fresh" 2>/dev/null; do
	[ "$waited" -lt 60 ] || fail "fresh-root still runs a minute after TERM"
	sleep 1
	waited=$((waited + 1))
done
wait "$fresh" || true
sleep 1
snapshot "$tmp/after"
# What is new: every folder and mount, and the processes of the run's own
# namespaces or tools (a kernel thread or another shell of this machine's
# may have come and gone meanwhile).
ns=$(readlink /proc/self/ns/pid)
left=$(comm -13 "$tmp/before" "$tmp/after" | while read -r kind what; do
	if [ "$kind" = process ]; then
		args=$(ps -o args= -p "$what" 2>/dev/null) || continue
		case "$args" in *fresh_root_term_test*) continue ;; esac # this test's subshells
		if [ "$(readlink "/proc/$what/ns/pid" 2>/dev/null)" != "$ns" ] ||
			echo "$args" | grep -Eq 'tonegrid|fresh|sbuild|autopkgtest|bwrap|unshare|mmdebstrap|qemu'; then
			echo "process $what $args"
		fi
	else
		echo "$kind $what"
	fi
done)
[ -z "$left" ] || fail "left behind, $waited s after TERM: $left"
echo "fresh-root TERM test: it ended $waited s after TERM, and left no process, mount or folder"
