#!/bin/sh
# Prints the first ```sh block of the Markdown FILE's section HEADING (a
# heading line's text, without its hashes), its lines as written, without
# their indent: the commands that a document gives, for a test to run
# them verbatim.  Fails if the section holds none.
#   tests/doc_block.sh FILE HEADING
set -eu
awk -v heading="$2" '
	/^#+ / { t = $0; sub(/^#+ /, "", t); inside = (t == heading); next }
	inside && !block && /^[[:space:]]*```sh[[:space:]]*$/ { block = 1; match($0, /^[[:space:]]*/); indent = RLENGTH; next }
	block && /^[[:space:]]*```[[:space:]]*$/ { found = 1; exit }
	block { print substr($0, indent + 1) }
	END { exit found ? 0 : 1 }
' "$1" || { echo "doc_block: $1 has no sh block under '$2'" >&2 && exit 1; }
