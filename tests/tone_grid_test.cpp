// The gray level and label text of a tone.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "expected_ramp.h"
#include "german_locale.h"
#include "tone_grid.h"

namespace {

struct ToneCase {
	float t;
	int level;
	const char *text;
};

// Besides the start-up ramp and the stepped tones: the halfway ties, which
// round away from zero.
const ToneCase tone_cases[] = {
	{0.015625f, 0, "0.016"},
	{0.0078125f, 0, "0.0078"},
	{0.00048828125f, 0, "0.00049"},
};

// Values no tone takes: "%2.2g", ties away from zero.
const ToneCase other_texts[] = {
	{-0.0f, 0, "-0"},       {-0.625f, 0, "-0.63"},    {INFINITY, 0, "inf"},
	{-INFINITY, 0, "-inf"}, {NAN, 0, "nan"},          {12.5f, 0, "13"},
	{125.0f, 0, "1.3e+02"}, {0x1p-13f, 0, "0.00012"}, {0x1p-17f, 0, "7.6e-06"},
};

std::string text_of(float t)
{
	char buf[value_text_size];
	std::memset(buf, 'x', sizeof buf);
	tone_text(t, buf);
	return buf;
}

void expect_table()
{
	for (const Column *ramp : {start_ramp, stepped_ramp})
		for (int i = 0; i < 16; i++) {
			const Column &c = ramp[i];
			EXPECT_EQ(tone_level(c.tone), c.level) << "tone " << c.tone;
			EXPECT_EQ(text_of(c.tone), c.text) << "tone " << c.tone;
		}
	for (const ToneCase &c : tone_cases) {
		EXPECT_EQ(tone_level(c.t), c.level) << "tone " << c.t;
		EXPECT_EQ(text_of(c.t), c.text) << "tone " << c.t;
	}
	for (const ToneCase &c : other_texts)
		EXPECT_EQ(text_of(c.t), c.text) << "value " << c.t;
}

// What "%2.2g" must print for t.  An exact tie (three significant digits,
// the last a 5) is rounded as the next double above its magnitude would be,
// which is rounding away from zero; the C library is trusted elsewhere.
std::string reference_text(float t)
{
	const double v = t;
	char exact[160];
	std::snprintf(exact, sizeof exact, "%.120e", std::fabs(v));
	const char *digits_end = std::strchr(exact, 'e');
	bool tie = exact[3] == '5';
	for (const char *p = exact + 4; tie && p < digits_end; ++p)
		tie = *p == '0';
	const double printed = tie ? std::nextafter(v, v < 0 ? -INFINITY : INFINITY) : v;
	char buf[32];
	std::snprintf(buf, sizeof buf, "%2.2g", printed);
	return buf;
}

TEST(ToneRules, LevelAndTextOfKnownTones)
{
	expect_table();
}

TEST(ToneRules, TextMatchesPrintfAwayFromTies)
{
	int ties = 0;
	auto check = [&](float t) {
		const std::string want = reference_text(t);
		char plain[32];
		std::snprintf(plain, sizeof plain, "%2.2g", static_cast<double>(t));
		ties += want != plain ? 1 : 0;
		ASSERT_EQ(text_of(t), want) << "tone " << static_cast<double>(t);
	};
	for (int k = 0; k <= 10007; k++)
		check(static_cast<float>(k) / 10007);
	for (int k = 0; k <= 4096; k++) // dyadic tones: many ties among them
		check(static_cast<float>(k) / 4096);
	std::mt19937 rng(20261218);
	std::uniform_real_distribution<float> unit(0.0f, 1.0f);
	std::uniform_int_distribution<std::uint32_t> bits;
	for (int k = 0; k < 200000; k++) {
		check(unit(rng));
		float any; // any finite float, for the exponent form and negatives
		const std::uint32_t b = bits(rng);
		std::memcpy(&any, &b, sizeof any);
		if (std::isfinite(any))
			check(any);
	}
	EXPECT_GE(ties, 3); // met the ties printf gets wrong: 0.0625, 0.125, 0.625
}

TEST(ToneRules, LevelFloorsTheProductFormedInDouble)
{
	// Just below k/23 the float product would round up to k; the double
	// product does not.
	const ToneCase near_steps[] = {
		{0x1.0b2164p-3f, 2, nullptr},
		{0x1.0b2164p-1f, 11, nullptr},
		{0x1.bd37a6p-1f, 19, nullptr},
		{0x1.fffffep-1f, 22, nullptr},
	};
	for (const ToneCase &c : near_steps)
		EXPECT_EQ(tone_level(c.t), c.level) << "tone " << c.t;
}

// A decimal comma in the user's locale must not reach the labels.
TEST(ToneRules, TextUsesFullStopUnderGermanLocale)
{
	ASSERT_TRUE(set_german_locale()) << "no German locale that this C library loads";
	char probe[16];
	std::snprintf(probe, sizeof probe, "%.1f", 0.5);
	EXPECT_STREQ(probe, "0,5") << "the German locale is not in effect";

	expect_table();
	set_c_locale();
}

} // namespace
