// The main window's children as start-up builds them, on a fresh state.
#ifndef BUILT_WINDOW_H
#define BUILT_WINDOW_H

#include <gtest/gtest.h>

#include <FL/Fl_Window.H>

#include "main_window.h"
#include "tone_grid.h"

class BuiltWindow : public ::testing::Test {
protected:
	Fl_Window window{main_window_w, main_window_h, main_window_title};
	void SetUp() override
	{
		window.end();
		step_done = 0;
		build_window(window);
	}
	Fl_Widget *step_button() const { return window.child(512); }
};

#endif
