#include "tone_grid.h"

#include <charconv>
#include <cmath>
#include <cstring>

float tone[grid_size][grid_size];
Fl_Box *swatch[grid_size][grid_size];
Fl_Box *value_box[grid_size][grid_size];
char value_text[grid_size][grid_size][value_text_size];
int step_done;

// Gray level 0..23 of tone t on the toolkit's gray ramp.
int tone_level(float t)
{
	return static_cast<int>(std::floor(static_cast<double>(t) * 23.0f));
}

// Writes "%2.2g" of t with a full stop as the decimal separator, rounding a
// tone exactly halfway between two two-digit results away from zero (the
// C library rounds such ties to even).  The tone is widened to double and
// moved one double ulp away from zero: a tie then rounds outward, and no
// other float is close enough to a two-digit rounding boundary for so small
// a move to cross it (a float carries 24 bits, the double 53).
// std::to_chars is %g in the C locale, whatever the user's locale.
void tone_text(float t, char *text)
{
	double v = t;
	if (v != 0)
		v = std::nextafter(v, std::copysign(HUGE_VAL, v));
	char out[16];
	const std::to_chars_result r =
		std::to_chars(out, out + sizeof out, v, std::chars_format::general, 2);
	const size_t n = static_cast<size_t>(r.ptr - out);
	if (n < 2)
		*text++ = ' ';
	std::memcpy(text, out, n);
	text[n] = '\0';
}
