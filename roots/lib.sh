# shellcheck shell=bash
# shellcheck disable=SC2154 # repo and root are set by the script that sources this
# What the fresh roots' scripts share: entering a root and running in it.
# Sourced by bash, with FRESH_WORK (the run's folder), FRESH_LIMIT (seconds
# a step may take) and repo (the repository) set, and root (the root's
# folder) for enter, in_root and leave.

# A configuration, RELEASE, RELEASE+PACKAGE, RELEASE:ARCH, RELEASE@apt or
# RELEASE@newcomer (roots/fresh-root), read into release and package,
# arch, apt (1) or newcomer (1).
# shellcheck disable=SC2034 # set for the caller
parse_config() { # CONFIG
	release=${1%%[+:@]*} package="" arch="" apt="" newcomer=""
	case "$1" in
	*+*) package=${1#*+} ;;
	*:*) arch=${1#*:} ;;
	*@apt) apt=1 ;;
	*@newcomer) newcomer=1 ;;
	esac
}

named() { # LIST WORD: whether the LIST of words holds WORD
	local w
	for w in $1; do
		[ "$w" != "$2" ] || return 0
	done
	return 1
}

# The Debian archive that this machine's own apt sources name, into
# FRESH_MIRROR, and into FRESH_APTOPTS an option of apt's own syntax,
# quotes and all, given to mmdebstrap as one argument: where this
# machine's apt ignores Valid-Until, the roots do too.
debian_archive() {
	local valid=""
	# shellcheck disable=SC2016 # apt's own field name
	FRESH_MIRROR=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' | sort -u | head -n 1)
	if [ -z "$FRESH_MIRROR" ]; then
		echo "fresh: the apt sources name no Debian archive" >&2
		return 1
	fi
	FRESH_APTOPTS=""
	eval "$(apt-config shell valid Acquire::Check-Valid-Until)"
	# shellcheck disable=SC2089 # the quotes are apt's, not the shell's
	[ "$valid" != false ] || FRESH_APTOPTS='Acquire::Check-Valid-Until "false";'
}

# The base tarball of RELEASE, in FRESH_CACHE or the run's folder, named by
# everything that goes into it (roots/base), so that a cached one
# made otherwise is never taken.
tarball() { # RELEASE
	echo "${FRESH_CACHE:-$FRESH_WORK}/$1-$(base_key "$1").tar"
}
base_key() { # RELEASE
	{
		echo "$1 $FRESH_MIRROR $FRESH_APTOPTS"
		cat "$repo/roots/base"
	} | sha256sum | cut -c1-16
}

config_dir() { # CONFIG: its own folder in the run's folder
	echo "$FRESH_WORK/$(echo "$1" | tr -c 'a-zA-Z0-9.\n' _)"
}

enter() { # TARBALL: makes $root from it, with HEAD cloned into /root/tonegrid
	mkdir "$root" && tar -C "$root" -xf "$1" && git clone -q "$repo" "$root/root/tonegrid"
}

# Runs COMMAND [ARGUMENT...] as root of $root, with a /dev, /proc and /tmp
# of its own, all of which end with it, as does every process it started;
# TMPDIR, the run's, does not exist there.
in_root() {
	timeout "$FRESH_LIMIT" env -u TMPDIR bwrap --bind "$root" / --dev /dev --proc /proc --perms 1777 \
		--tmpfs /tmp --ro-bind /etc/resolv.conf /etc/resolv.conf --cap-add ALL --unshare-pid "$@"
}

# in_root's like, but by chroot rather than bwrap (roots/chroot), for
# steps in which a user's sudo, a setuid program, takes them to root.
in_root_setuid() {
	timeout "$FRESH_LIMIT" env -u TMPDIR unshare --mount --pid --fork --propagation private \
		"$repo/roots/chroot" "$root" "$@"
}

leave() {
	rm -rf --one-file-system "$root"
}
