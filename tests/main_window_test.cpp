// The widget tree that start-up builds, inspected without a display.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include <typeinfo>

#include "built_window.h"
#include "expected_ramp.h"
#include "threshold_step.h"

namespace {

using MainWindow = BuiltWindow;

TEST_F(MainWindow, HasTheChildrenInCreationOrder)
{
	ASSERT_EQ(window.children(), 513);
	EXPECT_EQ(window.resizable(), nullptr);
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			EXPECT_EQ(window.child(i * grid_size + j), swatch[i][j]);
			EXPECT_EQ(window.child(256 + i * grid_size + j), value_box[i][j]);
			EXPECT_EQ(typeid(*swatch[i][j]), typeid(Fl_Box));
			EXPECT_EQ(typeid(*value_box[i][j]), typeid(Fl_Box));
		}
	// A plain push button: no subclass that adds a shortcut or a glyph.
	Fl_Widget *step = step_button();
	ASSERT_EQ(typeid(*step), typeid(Fl_Button));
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
	EXPECT_EQ(static_cast<Fl_Button *>(step)->shortcut(), 0);
	EXPECT_EQ(static_cast<Fl_Button *>(step)->type(), 0) << "not a toggle or radio button";
}

TEST_F(MainWindow, CellsTileTwoGridsSideBySide)
{
	const int cell = swatch[0][0]->w();
	EXPECT_EQ(cell, 37);
	EXPECT_EQ(swatch[0][0]->h(), 37);
	EXPECT_EQ(swatch[0][0]->x(), 0);
	EXPECT_EQ(swatch[0][0]->y(), 0);
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			const Fl_Box *s = swatch[i][j];
			const Fl_Box *v = value_box[i][j];
			EXPECT_EQ(s->box(), FL_FLAT_BOX);
			EXPECT_EQ(v->box(), FL_DOWN_BOX);
			// Same size everywhere; each cell abuts the one before it in
			// its row and column; the value grid starts where the swatch
			// grid ends and has the same rows.
			for (const Fl_Box *b : {s, v}) {
				EXPECT_EQ(b->w(), cell);
				EXPECT_EQ(b->h(), cell);
			}
			EXPECT_EQ(s->x(), i ? swatch[i - 1][j]->x() + cell : 0) << i << "," << j;
			EXPECT_EQ(s->y(), j ? swatch[i][j - 1]->y() + cell : 0) << i << "," << j;
			EXPECT_EQ(v->x(), s->x() + grid_size * cell) << i << "," << j;
			EXPECT_EQ(v->y(), s->y()) << i << "," << j;
		}
	// Everything lies inside the window, the button below both grids.
	const Fl_Box *last = value_box[grid_size - 1][grid_size - 1];
	EXPECT_LE(last->x() + last->w(), window.w());
	const Fl_Widget *step = step_button();
	EXPECT_GT(step->y(), last->y() + last->h());
	EXPECT_LE(step->y() + step->h(), window.h());
	EXPECT_GE(step->x(), 0);
	EXPECT_LE(step->x() + step->w(), window.w());
}

TEST_F(MainWindow, ShowsTheRampInBothViews)
{
	for (int i = 0; i < grid_size; i++)
		for (int j = 0; j < grid_size; j++) {
			EXPECT_EQ(tone[i][j], start_ramp[i].tone);
			EXPECT_EQ(swatch[i][j]->color(), fl_gray_ramp(start_ramp[i].level));
			ASSERT_NE(swatch[i][j]->label(), nullptr);
			EXPECT_STREQ(swatch[i][j]->label(), "");
			// The label is the buffer itself, so rewriting it relabels the box.
			EXPECT_EQ(value_box[i][j]->label(), value_text[i][j]);
			EXPECT_STREQ(value_text[i][j], start_ramp[i].text);
			EXPECT_EQ(value_box[i][j]->color(), FL_GRAY);
		}
}

} // namespace
