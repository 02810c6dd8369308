// The Step action, called as the toolkit calls it.
#include <FL/Fl_Box.H>

#include <cstring>

#include "built_window.h"
#include "threshold_step.h"

namespace {

class ThresholdStep : public BuiltWindow {
protected:
	void SetUp() override
	{
		// Once the base SetUp has run, the damage is cleared, so that a flag found after press()
		// was set by that press.
		BuiltWindow::SetUp();
		clear_damage();
	}
	// Reaches the window's direct children only, not the window's own damage.
	void clear_damage()
	{
		for (int k = 0; k < window.children(); k++)
			window.child(k)->clear_damage();
	}
	void press() { step_cb(step_button(), nullptr); }
};

TEST_F(ThresholdStep, FirstPressThresholdsEveryCellAtOneHalf)
{
	press();
	EXPECT_EQ(step_done, 1);
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			// Column 8 holds exactly 0.5, the first tone that turns white.
			const bool white = i >= 8;
			EXPECT_EQ(tone[i][j], white ? 1.0f : 0.0f) << i << "," << j;
			// FLTK's gray ramp runs from 0, black, to 23, white.
			EXPECT_EQ(swatch[i][j]->color(), fl_gray_ramp(white ? 23 : 0));
			EXPECT_STREQ(value_text[i][j], white ? " 1" : " 0");
			// This compares pointers, not characters: the label must be the value_text buffer
			// itself, not a copy of it.
			EXPECT_EQ(value_box[i][j]->label(), value_text[i][j]);
			EXPECT_EQ(value_box[i][j]->color(), FL_GRAY);
			EXPECT_TRUE(swatch[i][j]->damage() & FL_DAMAGE_ALL);
			EXPECT_TRUE(value_box[i][j]->damage() & FL_DAMAGE_ALL);
		}
	EXPECT_EQ(step_button()->damage(), 0) << "the button is not redrawn";
}

TEST_F(ThresholdStep, LaterPressesChangeAndRedrawNothing)
{
	press();
	float tones[grid_size][grid_size];
	char texts[grid_size][grid_size][value_text_size];
	std::memcpy(tones, tone, sizeof tones);
	std::memcpy(texts, value_text, sizeof texts);
	// The first press has damaged the cells; without clearing that here, the zero checks below
	// would see its flags and not those of the later presses.
	clear_damage();
	for (int k = 0; k < 5; k++)
		press();
	// Bit for bit: a later press rewrites no tone, not even as an equal value.
	// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
	EXPECT_EQ(std::memcmp(tones, tone, sizeof tones), 0);
	EXPECT_EQ(std::memcmp(texts, value_text, sizeof texts), 0);
	// The first press left only 0 and 1, which thresholding maps to themselves, so nothing needs
	// drawing again.
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			EXPECT_EQ(swatch[i][j]->color(), fl_gray_ramp(i >= 8 ? 23 : 0));
			EXPECT_EQ(swatch[i][j]->damage(), 0);
			EXPECT_EQ(value_box[i][j]->damage(), 0);
		}
}

} // namespace
