#!/bin/sh
# wine-run finds the wine server as a wine installation allows: WINESERVER
# first, then PATH, then wine's own directories, laid out here as Debian's
# wine since 10.0~repack-12 lays them out, its server off PATH; with none
# it fails with one line that names what is missing.  Each server here is
# this machine's, behind a wrapper that notes its use.
#   wine_run_test.sh WINE_RUN
set -eu
run=$1
tmp=$(mktemp -d /tmp/tonegrid-wine-run-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 143' INT TERM HUP

fail() {
	echo "wine-run test: $*" >&2
	exit 1
}
real_wine=$(command -v wine) || fail "no wine on PATH"
real_server=$(command -v wineserver) || for real_server in /usr/lib/*/wine/wineserver; do
	[ -x "$real_server" ] && break
done
[ -x "$real_server" ] || fail "no wineserver on this machine"

# Every program of the machine but wine's.
mkdir "$tmp/tools"
for dir in /usr/local/bin /usr/bin; do
	ln -s "$dir"/* "$tmp/tools/" 2>/dev/null || true
done
rm -f "$tmp/tools"/wine*

server() { # FILE NAME: a wineserver that notes its use as NAME
	mkdir -p "$(dirname "$1")"
	printf '#!/bin/sh\necho >>"%s/used.%s"\nexec "%s" "$@"\n' "$tmp" "$2" "$real_server" >"$1"
	chmod +x "$1"
}
# wine in bin/, its server in lib/ARCH-linux-gnu/wine/, as Debian has them.
mkdir -p "$tmp/wine/bin"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$real_wine" >"$tmp/wine/bin/wine"
chmod +x "$tmp/wine/bin/wine"
server "$tmp/wine/lib/$(uname -m)-linux-gnu/wine/wineserver" lib
server "$tmp/path/wineserver" path
server "$tmp/env/wineserver" env

# Runs cmd's echo through wine-run: expects NAME's server to have served it
# and no other.  The rest of the arguments are the environment's.
served_by() { # NAME VARIABLE=VALUE...
	name=$1
	shift
	rm -f "$tmp"/used.*
	out=$(env -u WINESERVER "$@" "$run" cmd /c echo served 2>"$tmp/err") ||
		fail "$name: status $?: $(cat "$tmp/err")"
	echo "$out" | grep -q served || fail "$name: cmd said '$out'"
	[ -e "$tmp/used.$name" ] || fail "$name: its server was not run"
	used=$(cd "$tmp" && ls used.*)
	[ "$used" = "used.$name" ] || fail "$name: other servers were run too: $used"
	echo "wine-run: the server $name served it"
}
served_by lib PATH="$tmp/wine/bin:$tmp/tools"
served_by path PATH="$tmp/wine/bin:$tmp/path:$tmp/tools"
served_by env PATH="$tmp/wine/bin:$tmp/path:$tmp/tools" WINESERVER="$tmp/env/wineserver"

# No server anywhere: one line on stderr, nothing run.
mkdir -p "$tmp/bare/bin"
cp "$tmp/wine/bin/wine" "$tmp/bare/bin/"
status=0
env -u WINESERVER PATH="$tmp/bare/bin:$tmp/tools" "$run" cmd /c echo served >"$tmp/out" 2>"$tmp/err" ||
	status=$?
[ "$status" -eq 127 ] || fail "without a server: status $status"
[ ! -s "$tmp/out" ] || fail "without a server: it printed $(cat "$tmp/out")"
if [ "$(wc -l <"$tmp/err")" -ne 1 ] || ! grep -q wineserver "$tmp/err"; then
	fail "without a server: stderr was '$(cat "$tmp/err")'"
fi
echo "wine-run: without a server: $(cat "$tmp/err")"
