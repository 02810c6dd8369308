#!/bin/sh
# The README pictures are the program's window: its pixels at start-up and
# after a click on Step, taken by the screenshots tool on a private X
# server, equal docs/start.png and docs/after-step.png.  They were taken
# with FLTK 1.3, whose Xlib drawing gives the same pixels everywhere; the
# stories judge what other toolkits draw, so it skips there.  The window's
# pictures stay in OUT, named as the README's.
#   readme_pictures_test.sh FLTK_RELEASE OUT SCREENSHOTS PROGRAM [EMULATOR]
set -eu
me="README pictures test"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
[ $# -ge 4 ] || { echo "usage: readme_pictures_test.sh FLTK_RELEASE OUT SCREENSHOTS PROGRAM [EMULATOR]" >&2 && exit 2; }
fltk=$1 out=$2 shots=$3 program=$4 emulator=${5:-}
docs=$(cd "$(dirname "$0")/../docs" && pwd)
case $fltk in
1.3.*) ;;
*) skip "FLTK $fltk draws other pixels than FLTK 1.3, with which the README pictures were taken" ;;
esac
mkdir -p "$out"
# shellcheck disable=SC2086 # the emulator is one word, or none
$emulator "$shots" "$out/start.ppm" "$out/after-step.ppm" $emulator "$program" ||
	fail "no pictures of the window"
differ=""
for p in start after-step; do
	pngtopnm "$docs/$p.png" | ppmtoppm | cmp -s - "$out/$p.ppm" || differ="$differ docs/$p.png"
done
[ -z "$differ" ] || fail "the window differs from$differ (its pictures: $out/start.ppm, $out/after-step.ppm)"
echo "$me: the window at start-up and after Step is docs/start.png and docs/after-step.png, pixel for pixel"
