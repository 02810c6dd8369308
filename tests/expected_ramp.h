// What each column shows at start-up and after the step, written out by
// hand: the tests' own statement of the ramp, kept apart from the
// program's constants so that a fault in those cannot pass for right.
#ifndef EXPECTED_RAMP_H
#define EXPECTED_RAMP_H

struct Column {
	float tone;
	int level;        // FLTK's gray ramp, 0 (black) to 23 (white)
	const char *text; // the value box's label
};

inline const Column start_ramp[16] = {
	{0.0f, 0, " 0"},     {0.0625f, 1, "0.063"}, {0.125f, 2, "0.13"},  {0.1875f, 4, "0.19"},
	{0.25f, 5, "0.25"},  {0.3125f, 7, "0.31"},  {0.375f, 8, "0.38"},  {0.4375f, 10, "0.44"},
	{0.5f, 11, "0.5"},   {0.5625f, 12, "0.56"}, {0.625f, 14, "0.63"}, {0.6875f, 15, "0.69"},
	{0.75f, 17, "0.75"}, {0.8125f, 18, "0.81"}, {0.875f, 20, "0.88"}, {0.9375f, 21, "0.94"},
};

// Below 0.5 black, from 0.5 on white.
inline const Column stepped_ramp[16] = {
	{0.0f, 0, " 0"},  {0.0f, 0, " 0"},  {0.0f, 0, " 0"},  {0.0f, 0, " 0"},
	{0.0f, 0, " 0"},  {0.0f, 0, " 0"},  {0.0f, 0, " 0"},  {0.0f, 0, " 0"},
	{1.0f, 23, " 1"}, {1.0f, 23, " 1"}, {1.0f, 23, " 1"}, {1.0f, 23, " 1"},
	{1.0f, 23, " 1"}, {1.0f, 23, " 1"}, {1.0f, 23, " 1"}, {1.0f, 23, " 1"},
};

#endif
