# shellcheck shell=sh
# shellcheck disable=SC2034 # server and url are for the script that sources this
# Serves a folder over HTTP on 127.0.0.1, with python3 -m http.server at a
# port it picks itself; sourced.  serve DIR LOG starts it, with its output
# in LOG, and sets server (its process, which the caller kills) and url
# (http://127.0.0.1:PORT/) once it listens, or fails.
serve() {
	python3 -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$2" 2>&1 &
	server=$!
	url=""
	for _ in $(seq 100); do
		port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$2")
		[ -z "$port" ] || break
		kill -0 "$server" 2>/dev/null || break
		sleep 0.1
	done
	if [ -z "$port" ]; then
		echo "serve: the web server never listened: $(cat "$2")" >&2
		return 1
	fi
	url=http://127.0.0.1:$port/
}
