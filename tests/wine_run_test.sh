#!/bin/sh
# wine-run finds the wine server as a wine installation allows: WINESERVER
# first, then PATH, then wine's own directories, laid out here as Debian's
# wine since 10.0~repack-12 lays them out, its server off PATH; with none
# it fails with one line that names what is missing; and where wine makes
# no prefix, it fails with what wineboot printed, and leaves none behind.
# A TMPDIR of the caller's, which makes unstable's wine abort, changes
# nothing, and the server's folder goes with the run.  The prefix holds no
# root-enumerated devices of wine's.  Each server here is this machine's,
# behind a wrapper that notes its use.
#   wine_run_test.sh WINE_RUN
set -eu
me="wine-run test"
run=$1
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
scratch wine-run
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

# The prefix holds no root-enumerated devices of wine's own, whose drivers
# wine 8's device service may start before it can take them, and fault;
# that reg reads the registry shows in a service's key.
reg_query() { # KEY: reg's status for KEY, what it printed in $tmp/reg
	status=0
	env -u WINESERVER "$run" reg query "$1" >"$tmp/reg" 2>&1 || status=$?
}
reg_query 'HKLM\System\CurrentControlSet\Services\winebus'
if [ "$status" -ne 0 ] || ! grep -q ImagePath "$tmp/reg"; then
	fail "reg showed no winebus service: status $status: $(cat "$tmp/reg")"
fi
reg_query 'HKLM\System\CurrentControlSet\Enum\ROOT\WINE'
[ "$status" -eq 1 ] || fail "the prefix's root-enumerated devices: status $status: $(cat "$tmp/reg")"
echo "wine-run: no root-enumerated devices of wine's: $(tr -d '\r' <"$tmp/reg")"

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

# A wine that cannot make a prefix: wine-run fails with what wineboot
# printed, and leaves no half-made prefix.
mkdir -p "$tmp/broken/bin"
printf '#!/bin/sh\necho "wineboot: no display to start on" >&2\nexit 1\n' >"$tmp/broken/bin/wine"
chmod +x "$tmp/broken/bin/wine"
status=0
env WINESERVER="$tmp/env/wineserver" PATH="$tmp/broken/bin:$tmp/tools" \
	"$run" --template "$tmp/prefix" cmd /c echo served >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -ne 0 ] || fail "without a prefix: status 0"
grep -q "wineboot: no display to start on" "$tmp/err" ||
	fail "without a prefix: stderr was '$(cat "$tmp/err")'"
for left in "$tmp/prefix" "$tmp/prefix.new" "$tmp/prefix.runs"; do
	[ ! -e "$left" ] || fail "without a prefix: $left was left"
done
echo "wine-run: without a prefix: $(tr '\n' ' ' <"$tmp/err")"

# With TMPDIR set, as the harness sets it for each program: wine itself
# aborts on unstable ("free(): invalid pointer", status 134),
# wine-run runs, and the folder its server used is gone after it.
mkdir "$tmp/own"
status=0
out=$(TMPDIR="$tmp/own" "$run" --prefix "$tmp/kept" cmd /c echo served 2>"$tmp/err") || status=$?
[ "$status" -eq 0 ] || fail "with TMPDIR: status $status: $(cat "$tmp/err")"
echo "$out" | grep -q served || fail "with TMPDIR: cmd said '$out'"
folder=$(cat "$tmp/kept/wineserver") || fail "with TMPDIR: the prefix names no server folder"
[ ! -e "/tmp/$folder" ] || fail "with TMPDIR: /tmp/$folder was left"
[ -z "$(ls -A "$tmp/own")" ] || fail "with TMPDIR: wine left $(ls -A "$tmp/own") in it"
status=0
TMPDIR="$tmp/own" WINEPREFIX="$tmp/kept" "$real_wine" cmd /c echo served >"$tmp/out" 2>"$tmp/err" ||
	status=$?
WINEPREFIX="$tmp/kept" "$real_server" -k 2>/dev/null || true
# wine alone made its server's folder again, under the name the prefix
# notes, in /tmp or in TMPDIR: the test removes what it made.
folder=$(cat "$tmp/kept/wineserver" 2>/dev/null) || folder=""
case $folder in wine-??????) rm -rf "/tmp/$folder" ;; esac
case $status in
0) echo "wine-run: with TMPDIR: ran; wine alone ran too" ;;
134)
	grep -q "free(): invalid pointer" "$tmp/err" ||
		fail "wine alone with TMPDIR: status 134: $(cat "$tmp/err")"
	echo "wine-run: with TMPDIR: ran; wine alone aborted: $(head -n 1 "$tmp/err")"
	;;
*) fail "wine alone with TMPDIR: status $status: $(cat "$tmp/err")" ;;
esac
