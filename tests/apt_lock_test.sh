#!/bin/sh
# install-deps, started while another package manager holds one of apt's
# locks, says once that it waits, waits until the lock is free, and then
# installs: as on a new desktop whose automatic updates run.  It installs
# and purges a package, so it runs only as root where
# TONEGRID_SYSTEM_MAY_CHANGE=1 says that the system is a throwaway one
# (the fresh roots); elsewhere it skips (status 77).
#   apt_lock_test.sh HOLD_LOCKS INSTALL_DEPS
set -eu
me="apt lock test"
holder=$1 install_deps=$2
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
[ "${TONEGRID_SYSTEM_MAY_CHANGE:-}" = 1 ] ||
	skip "it installs a package: set TONEGRID_SYSTEM_MAY_CHANGE=1 on a throwaway system"
[ "$(id -u)" -eq 0 ] || skip "installing needs root"
pkg=hello
! dpkg-query -W -f '${Status}' $pkg 2>/dev/null | grep -q ' installed$' ||
	skip "$pkg is installed already"
scratch apt-lock
held=""
at_exit() {
	[ -z "$held" ] || kill "$held" 2>/dev/null
	DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$pkg" >/dev/null 2>&1 || true
}

# The lock that apt-get install takes, and the one of apt-get update.
for case in "15 /var/lib/dpkg/lock-frontend" "5 /var/lib/apt/lists/lock"; do
	# shellcheck disable=SC2086 # the case's two words
	set -- $case
	"$holder" "$1" "$2" >"$tmp/held" &
	held=$!
	until [ -s "$tmp/held" ]; do
		kill -0 "$held" || fail "could not take $2"
		sleep 0.05
	done
	start=$(date +%s)
	"$install_deps" $pkg >"$tmp/out" 2>&1 || { cat "$tmp/out"; exit 1; }
	took=$(($(date +%s) - start))
	wait "$held"
	held=""
	cat "$tmp/out"
	[ "$(grep -c "waiting for another package manager to finish (it holds $2)" "$tmp/out")" -eq 1 ] ||
		fail "no one line saying what it waits for"
	[ "$took" -ge $(($1 - 1)) ] || fail "done in $took s, with $2 held for $1 s"
	dpkg-query -W -f '${Status}\n' $pkg | grep -qx 'install ok installed' ||
		fail "$pkg is not installed"
	echo "apt lock test: waited $took s for $2, then installed $pkg"
	DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$pkg" >/dev/null 2>&1
done
