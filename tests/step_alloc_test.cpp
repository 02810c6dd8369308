// The Step action allocates nothing on the heap.
#include <gtest/gtest.h>

#include <FL/Fl_Window.H>

#include <cstdlib>

#include "alloc_counter.h"
#include "main_window.h"
#include "threshold_step.h"
#include "tone_grid.h"

namespace {

TEST(ThresholdStepAlloc, MakesNoHeapAllocation)
{
	Fl_Window window(1200, 620, "Tonegrid");
	window.end();
	step_done = 0;
	build_window(window);

	// The counter sees both kinds of allocation at all.
	static void *volatile sink;
	alloc_counting(true);
	sink = std::malloc(16);
	std::free(sink);
	sink = ::operator new(16);
	::operator delete(sink);
	ASSERT_EQ(alloc_counting(false), 2);

	alloc_counting(true);
	step_cb(window.child(512), nullptr);
	const long during_step = alloc_counting(false);
	EXPECT_EQ(step_done, 1);
	EXPECT_EQ(tone[15][0], 1.0f);
	EXPECT_EQ(during_step, 0);
}

} // namespace
