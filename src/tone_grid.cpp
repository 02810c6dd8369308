#include "tone_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Writes "%2.2g" of t, except that a tone exactly halfway between two
// two-digit results rounds away from zero (the C library rounds such ties
// to even), and the decimal separator is always a full stop.
//
// The magnitude, widened to double, is scaled by tens into [10, 100) and
// rounded half away from zero to the two digits.  Scaling a tone by ten is
// exact or off by less than half a double ulp, far too little to move a
// value across a halfway point or onto one; that was checked for all 2^32
// floats.  Only integer digits are written, so neither the locale nor the
// library's floating-point formatting is involved.
void tone_text(float t, char *text)
{
	if (!std::isfinite(t)) { // no tone is; the C library's text
		std::snprintf(text, value_text_size, "%2.2g", static_cast<double>(t));
		return;
	}
	int n = 0; // the two significant digits, 10..99, or 0 for zero
	int x = 0; // the decimal exponent of the first of them
	if (t != 0) {
		double y = std::fabs(static_cast<double>(t));
		for (x = 1; y < 10; --x)
			y *= 10;
		for (; y >= 100; ++x)
			y /= 10;
		n = static_cast<int>(std::lround(y));
		if (n == 100) {
			n = 10;
			++x;
		}
	}
	// %g with precision 2: d.de±XX outside exponents -4..1, else fixed;
	// trailing zeros and a bare point removed, then right-justified in a
	// field two characters wide.
	const char hi = static_cast<char>('0' + n / 10);
	const char lo = static_cast<char>('0' + n % 10);
	char out[16];
	char *o = out;
	if (std::signbit(t))
		*o++ = '-';
	if (x < -4 || x > 1) {
		*o++ = hi;
		if (lo != '0') {
			*o++ = '.';
			*o++ = lo;
		}
		*o++ = 'e';
		*o++ = x < 0 ? '-' : '+';
		*o++ = static_cast<char>('0' + std::abs(x) / 10);
		*o++ = static_cast<char>('0' + std::abs(x) % 10);
	} else {
		for (int p = std::max(x, 0); p >= x - 1; --p) { // digit of 10^p
			if (p == -1)
				*o++ = '.';
			*o++ = p == x ? hi : p == x - 1 ? lo : '0';
		}
		if (x < 1) { // a point was written
			while (o[-1] == '0')
				--o;
			if (o[-1] == '.')
				--o;
		}
	}
	const size_t len = static_cast<size_t>(o - out);
	if (len < 2)
		*text++ = ' ';
	std::memcpy(text, out, len);
	text[len] = '\0';
}
