// The Step action allocates nothing on the heap.
#include <cstdlib>
#include <new>

#include "alloc_counter.h"
#include "built_window.h"
#include "threshold_step.h"

namespace {

using ThresholdStepAlloc = BuiltWindow;

TEST_F(ThresholdStepAlloc, MakesNoHeapAllocation)
{
	// The counter sees both kinds of allocation at all.
	static void *volatile sink;
	alloc_counting(true);
	sink = std::malloc(16);
	std::free(sink);
	sink = ::operator new(16);
	::operator delete(sink);
	ASSERT_EQ(alloc_counting(false), 2);

	alloc_counting(true);
	step_cb(step_button(), nullptr);
	const long during_step = alloc_counting(false);
	EXPECT_EQ(step_done, 1);
	EXPECT_EQ(tone[15][0], 1.0f);
	EXPECT_EQ(during_step, 0);
}

} // namespace
