#include "tone_grid.h"

#include <charconv>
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
// Rounding half away from zero at two significant digits only needs the
// first three digits of the exact decimal expansion, truncated: round up
// when the third is 5 or more.  A float has at most 112 significant decimal
// digits, so scientific form with 111 digits after the point is exact.
void tone_text(float t, char *text)
{
	const double v = t;
	if (!std::isfinite(v)) {
		std::snprintf(text, value_text_size, "%2.2g", v);
		return;
	}

	char exact[128]; // "-d.<111 digits>e-XX"
	const std::to_chars_result r =
		std::to_chars(exact, exact + sizeof exact, v, std::chars_format::scientific, 111);
	const char *p = exact;
	const bool negative = *p == '-';
	if (negative)
		++p;
	int n = (p[0] - '0') * 10 + (p[2] - '0') + (p[3] >= '5' ? 1 : 0);
	int x = 0; // decimal exponent of the first digit
	const char *e = static_cast<const char *>(std::memchr(p, 'e', r.ptr - p));
	std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, x);
	if (n == 100) {
		n = 10;
		++x;
	}
	if (n == 0) // zero: %g prints it in fixed form
		x = 0;

	// %g with precision 2: fixed form for exponents -4..1, else d.de±XX;
	// trailing zeros and a bare point removed.
	char out[16];
	char *o = out;
	if (negative)
		*o++ = '-';
	const int hi = n / 10;
	const int lo = n % 10;
	if (x < -4 || x >= 2) {
		*o++ = static_cast<char>('0' + hi);
		if (lo) {
			*o++ = '.';
			*o++ = static_cast<char>('0' + lo);
		}
		*o++ = 'e';
		*o++ = x < 0 ? '-' : '+';
		const int ax = x < 0 ? -x : x; // a float's exponent has two digits
		*o++ = static_cast<char>('0' + ax / 10);
		*o++ = static_cast<char>('0' + ax % 10);
	} else if (x == 1) {
		*o++ = static_cast<char>('0' + hi);
		*o++ = static_cast<char>('0' + lo);
	} else {
		if (x < 0) {
			*o++ = '0';
			*o++ = '.';
			for (int k = -1; k > x; --k)
				*o++ = '0';
		}
		*o++ = static_cast<char>('0' + hi);
		if (lo) {
			if (x == 0)
				*o++ = '.';
			*o++ = static_cast<char>('0' + lo);
		}
	}
	// Right-justify in a field two characters wide.
	if (o - out < 2)
		*text++ = ' ';
	std::memcpy(text, out, static_cast<size_t>(o - out));
	text[o - out] = '\0';
}
