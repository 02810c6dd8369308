// The widget tree that start-up builds, inspected without a display.
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <cstring>

#include "main_window.h"
#include "threshold_step.h"
#include "tone_grid.h"

namespace {

// The gray level and text each column starts with.
const struct {
	int level;
	const char *text;
} start_column[grid_size] = {
	{0, " 0"},    {1, "0.063"}, {2, "0.13"},  {4, "0.19"},  {5, "0.25"},  {7, "0.31"},
	{8, "0.38"},  {10, "0.44"}, {11, "0.5"},  {12, "0.56"}, {14, "0.63"}, {15, "0.69"},
	{17, "0.75"}, {18, "0.81"}, {20, "0.88"}, {21, "0.94"},
};

class MainWindow : public ::testing::Test {
protected:
	Fl_Window window{1200, 620, "Tonegrid"};
	void SetUp() override
	{
		window.end();
		build_window(window);
	}
};

TEST_F(MainWindow, HasTheChildrenInCreationOrder)
{
	ASSERT_EQ(window.children(), 513);
	EXPECT_EQ(window.resizable(), nullptr);
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			EXPECT_EQ(window.child(i * grid_size + j), swatch[i][j]);
			EXPECT_EQ(window.child(256 + i * grid_size + j), value_box[i][j]);
		}
	Fl_Button *step = dynamic_cast<Fl_Button *>(window.child(512));
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(step->x(), 20);
	EXPECT_EQ(step->y(), 602);
	EXPECT_EQ(step->w(), 1160);
	EXPECT_EQ(step->h(), 15);
	EXPECT_STREQ(step->label(), "Step");
	EXPECT_EQ(step->when(), FL_WHEN_RELEASE);
	EXPECT_EQ(step->callback(), &step_cb);
	EXPECT_EQ(step->user_data(), nullptr);
	EXPECT_EQ(step->box(), FL_UP_BOX);
	EXPECT_EQ(step->color(), FL_GRAY);
	EXPECT_EQ(step->shortcut(), 0);
}

TEST_F(MainWindow, CellsTileTwoGridsWithoutGaps)
{
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			const Fl_Box *s = swatch[i][j];
			const Fl_Box *v = value_box[i][j];
			EXPECT_EQ(s->parent(), &window);
			EXPECT_EQ(s->box(), FL_FLAT_BOX);
			EXPECT_EQ(s->x(), 37 * i);
			EXPECT_EQ(s->y(), 37 * j);
			EXPECT_EQ(s->w(), 37);
			EXPECT_EQ(s->h(), 37);
			EXPECT_EQ(v->parent(), &window);
			EXPECT_EQ(v->box(), FL_DOWN_BOX);
			EXPECT_EQ(v->x(), 592 + 37 * i);
			EXPECT_EQ(v->y(), 37 * j);
			EXPECT_EQ(v->w(), 37);
			EXPECT_EQ(v->h(), 37);
		}
	EXPECT_EQ(value_box[15][15]->x() + value_box[15][15]->w(), 1184);
	EXPECT_EQ(swatch[15][15]->y() + swatch[15][15]->h(), 592);
}

TEST_F(MainWindow, ShowsTheRampInBothViews)
{
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			EXPECT_EQ(tone[i][j], static_cast<float>(i) / 16);
			EXPECT_EQ(swatch[i][j]->color(), fl_gray_ramp(start_column[i].level));
			ASSERT_NE(swatch[i][j]->label(), nullptr);
			EXPECT_STREQ(swatch[i][j]->label(), "");
			// The label is the buffer itself, so rewriting it relabels the box.
			EXPECT_EQ(value_box[i][j]->label(), value_text[i][j]);
			EXPECT_STREQ(value_text[i][j], start_column[i].text);
			EXPECT_EQ(value_box[i][j]->color(), FL_GRAY);
		}
}

} // namespace
