#include "tone_grid.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// The first three significant digits of the exact decimal expansion of a
// (finite, above zero), truncated, as 100..999; x gets the decimal exponent
// of the first digit.  Where a lies between 2^-33 and 64 (every tone but 0)
// it is m / 2^shift with its 24-bit significand m, so the digits are
// m * 10^(2 - x) / 2^shift in exact 64-bit integer arithmetic.  Elsewhere
// the scientific form with 111 digits after the point is exact, since a
// float has at most 112 significant decimal digits.
static int leading_digits(float a, int &x)
{
	std::uint32_t bits;
	std::memcpy(&bits, &a, sizeof bits);
	// a lies in [2^exponent, 2^(exponent + 1)).
	const int exponent = static_cast<int>(bits >> 23) - 127;
	if (exponent >= -33 && exponent < 6) {
		static const std::uint64_t pow10[] = {
			1,           10,           100,           1000,      10000,
			100000,      1000000,      10000000,      100000000, 1000000000,
			10000000000, 100000000000, 1000000000000,
		};
		const std::uint64_t m = (bits & 0x7fffff) | 0x800000;
		const int shift = 23 - exponent;
		// A first guess at x from exponent log10 2, in integer arithmetic
		// kept non-negative (78913 / 2^18 is log10 2 to six digits); it is
		// x or up to two below, and the loop below climbs to x.
		x = ((exponent + 33) * 78913 >> 18) - 10;
		for (;;) {
			const std::uint64_t q = (m * pow10[2 - x]) >> shift;
			if (q < 1000)
				return static_cast<int>(q);
			++x;
		}
	}
	char exact[128]; // "d.<111 digits>e-XX"
	const std::to_chars_result r =
		std::to_chars(exact, exact + sizeof exact, static_cast<double>(a),
			      std::chars_format::scientific, 111);
	const char *e = static_cast<const char *>(std::memchr(exact, 'e', r.ptr - exact));
	std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, x);
	return (exact[0] - '0') * 100 + (exact[2] - '0') * 10 + (exact[3] - '0');
}

// Writes "%2.2g" of t, except that a tone exactly halfway between two
// two-digit results rounds away from zero (the C library rounds such ties
// to even), and the decimal separator is always a full stop.  Rounding
// half away from zero at two digits needs only the first three digits of
// the exact value, truncated: round up when the third is 5 or more.
void tone_text(float t, char *text)
{
	if (!std::isfinite(t)) {
		std::snprintf(text, value_text_size, "%2.2g", static_cast<double>(t));
		return;
	}
	const bool negative = std::signbit(t);
	int n = 0; // the two significant digits, 10..99, or 0 for zero
	int x = 0; // decimal exponent of the first of them
	if (t != 0) {
		const int d = leading_digits(std::fabs(t), x);
		n = d / 10 + (d % 10 >= 5 ? 1 : 0);
		if (n == 100) {
			n = 10;
			++x;
		}
	}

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
