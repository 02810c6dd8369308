// The program as a person sees and uses it: run on a private X server,
// driven by real pointer and key events, judged by the pixels it draws.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "german_locale.h"
#include "x_session.h"

namespace {

const int cell = 37;
const int button_x = 20, button_y = 602, button_w = 1160, button_h = 15;
const int button_cx = button_x + button_w / 2, button_cy = button_y + button_h / 2;

// Gray level of each column at start-up.
const int start_level[16] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 14, 15, 17, 18, 20, 21};

std::string program()
{
	const char *bin = std::getenv("TONEGRID_BIN");
	return bin ? bin : TONEGRID_PROGRAM;
}

std::uint32_t rgb_of(Fl_Color c)
{
	uchar r, g, b;
	Fl::get_color(c, r, g, b);
	return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

int luma(std::uint32_t p)
{
	return static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
}

Image swatch_cell(const Image &img, int i, int j)
{
	return img.crop(i * cell, j * cell, cell, cell);
}
Image value_cell(const Image &img, int i, int j)
{
	return img.crop((i + 16) * cell, j * cell, cell, cell);
}
Image button_area(const Image &img)
{
	return img.crop(button_x, button_y, button_w, button_h);
}
Image grids(const Image &img)
{
	return img.crop(0, 0, 32 * cell, 16 * cell);
}

// Dark pixels inside a value box's frame: its printed text.
int text_pixels(const Image &box)
{
	int n = 0;
	for (int y = 2; y < box.h - 2; y++)
		for (int x = 2; x < box.w - 2; x++)
			n += luma(box.at(x, y)) < 100;
	return n;
}

// Dark pixels in the middle of the Step button: its label.
int label_pixels(const Image &img)
{
	int n = 0;
	for (int y = button_y; y < button_y + button_h; y++)
		for (int dx = -30; dx < 30; dx++)
			n += luma(img.at(button_cx + dx, y)) < 100;
	return n;
}

struct Session {
	std::unique_ptr<Child> child;
	Window win = 0;
	Image shown; // the first complete drawing
};

class OnScreen : public ::testing::Test {
protected:
	Xvfb x;
	Session run;

	void SetUp() override
	{
		ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
		run = start({}, {});
		ASSERT_NE(run.win, 0u);
		ASSERT_FALSE(run.shown.px.empty()) << "the window was never drawn";
	}

	Session start(const std::vector<std::string> &args, std::vector<std::string> env)
	{
		env.push_back("DISPLAY=" + x.display);
		Session r;
		r.child = std::make_unique<Child>(program(), args, env);
		r.win = find_window(x.dpy, "Tonegrid", 10);
		if (!r.win || !wait_viewable(x.dpy, r.win, 10))
			return r;
		// The button is drawn last: once its label shows, so does the rest.
		const double deadline = now_s() + 10;
		do
			r.shown = wait_stable(x.dpy, r.win, 10);
		while (!r.shown.px.empty() && label_pixels(r.shown) == 0 && now_s() < deadline);
		return r;
	}

	// Ends a run with Escape; true when it exited with status 0 in 2 s.
	::testing::AssertionResult escape(Session &r)
	{
		pointer_to(x.dpy, r.win, 600, 300);
		tap_key(x.dpy, XK_Escape);
		if (!r.child->wait_exit(2))
			return ::testing::AssertionFailure() << "still running 2 s after Escape";
		if (!WIFEXITED(r.child->status) || WEXITSTATUS(r.child->status) != 0)
			return ::testing::AssertionFailure()
			       << "wait status " << r.child->status << ", stderr:\n"
			       << r.child->err();
		return ::testing::AssertionSuccess();
	}

	// Waits until the button looks other than it did; returns the new look.
	Image wait_button_change(Window win, const Image &was)
	{
		const double deadline = now_s() + 5;
		for (;;) {
			Image now = button_area(capture(x.dpy, win));
			if (now != was)
				return now;
			if (now_s() > deadline) {
				ADD_FAILURE() << "the button's look did not change";
				return now;
			}
			usleep(2000);
		}
	}

	// Presses on Step and releases over it (a click) or after dragging off
	// it (which must not fire it).  Each move waits until the button shows
	// it, as under a person's hand, so the toolkit has handled every event
	// before the next one; the button must look settled when called.
	void press_step(Window win, bool slide_off)
	{
		const Image up = button_area(capture(x.dpy, win));
		pointer_to(x.dpy, win, button_cx, button_cy);
		button(x.dpy, 1, true);
		const Image down = wait_button_change(win, up);
		if (slide_off)
			pointer_to(x.dpy, win, button_cx, button_y - 100);
		else
			button(x.dpy, 1, false);
		wait_button_change(win, down);
		if (slide_off)
			button(x.dpy, 1, false);
	}
	void click_step(Window win) { press_step(win, false); }
	void press_and_slide_off(Window win) { press_step(win, true); }
};

TEST_F(OnScreen, WindowHasItsTitleAndFixedSize)
{
	XWindowAttributes a;
	ASSERT_TRUE(XGetWindowAttributes(x.dpy, run.win, &a));
	EXPECT_EQ(a.width, 1200);
	EXPECT_EQ(a.height, 620);
	XSizeHints hints;
	long supplied = 0;
	ASSERT_TRUE(XGetWMNormalHints(x.dpy, run.win, &hints, &supplied));
	ASSERT_TRUE(hints.flags & PMinSize);
	ASSERT_TRUE(hints.flags & PMaxSize);
	EXPECT_EQ(hints.min_width, 1200);
	EXPECT_EQ(hints.min_height, 620);
	EXPECT_EQ(hints.max_width, 1200);
	EXPECT_EQ(hints.max_height, 620);
}

TEST_F(OnScreen, StartShowsTheRampTwice)
{
	const Image &img = run.shown;
	const std::uint32_t gray = rgb_of(FL_GRAY);
	for (int i = 0; i < 16; i++) {
		// A swatch is its gray level's colour edge to edge.
		const Image expect = [&] {
			Image e = swatch_cell(img, i, 0);
			std::fill(e.px.begin(), e.px.end(), rgb_of(fl_gray_ramp(start_level[i])));
			return e;
		}();
		const Image box = value_cell(img, i, 0);
		for (int j = 0; j < 16; j++) {
			EXPECT_EQ(swatch_cell(img, i, j), expect) << "swatch " << i << "," << j;
			EXPECT_EQ(value_cell(img, i, j), box) << "value box " << i << "," << j;
		}
		// Sunken: dark top and left edges, light bottom and right ones,
		// the default gray inside, and text printed on it.
		EXPECT_LT(luma(box.at(0, cell / 2)), luma(gray)) << "column " << i;
		EXPECT_LT(luma(box.at(cell / 2, 0)), luma(gray)) << "column " << i;
		EXPECT_GT(luma(box.at(cell - 1, cell / 2)), luma(box.at(0, cell / 2)));
		EXPECT_GT(luma(box.at(cell / 2, cell - 1)), luma(box.at(cell / 2, 0)));
		EXPECT_EQ(box.at(3, 3), gray) << "column " << i;
		EXPECT_GT(text_pixels(box), 10) << "column " << i;
	}
	// Neighbouring columns print different numbers.
	for (int i = 1; i < 16; i++)
		EXPECT_NE(value_cell(img, i, 0), value_cell(img, i - 1, 0)) << "column " << i;

	// The button: raised frame, gray face, its label in the middle.
	const Image b = button_area(img);
	EXPECT_GT(luma(b.at(button_w / 3, 0)), luma(b.at(button_w / 3, button_h - 1)));
	EXPECT_EQ(b.at(10, button_h / 2), gray);
	EXPECT_GT(label_pixels(img), 10);
	// Window background around it and in the strip right of the grids.
	for (const auto &p :
	     {std::pair<int, int>{5, 610}, {1190, 300}, {1190, 610}, {600, 596}, {600, 618}})
		EXPECT_EQ(img.at(p.first, p.second), gray) << p.first << "," << p.second;
}

TEST_F(OnScreen, StepThresholdsOnceOnRealClicks)
{
	click_step(run.win);
	const Image after = wait_stable(x.dpy, run.win, 10, &run.shown);
	ASSERT_FALSE(after.px.empty()) << "nothing changed after a click on Step";

	const Image zero = value_cell(after, 0, 0);
	const Image one = value_cell(after, 15, 0);
	EXPECT_NE(one, zero);
	EXPECT_GT(text_pixels(one), 5);
	// " 0" as printed before the step, away from the neighbour's text,
	// which overflows its box at start-up ("0.063" is wider than 33 pixels).
	EXPECT_EQ(zero.crop(4, 0, 29, cell), value_cell(run.shown, 0, 0).crop(4, 0, 29, cell));
	for (int i = 0; i < 16; i++)
		for (int j = 0; j < 16; j++) {
			const bool white = i >= 8;
			const Image s = swatch_cell(after, i, j);
			const std::uint32_t want = rgb_of(fl_gray_ramp(white ? 23 : 0));
			EXPECT_EQ(std::count(s.px.begin(), s.px.end(), want), cell * cell)
				<< "swatch " << i << "," << j;
			EXPECT_EQ(value_cell(after, i, j), white ? one : zero)
				<< "value " << i << "," << j;
		}

	for (int k = 0; k < 5; k++)
		click_step(run.win);
	EXPECT_EQ(wait_stable(x.dpy, run.win, 10), after);
}

TEST_F(OnScreen, ReleaseOffTheButtonDoesNotStep)
{
	press_and_slide_off(run.win);
	press_and_slide_off(run.win); // drawn only after the first release was handled
	EXPECT_EQ(grids(capture(x.dpy, run.win)), grids(run.shown));
	EXPECT_EQ(grids(wait_stable(x.dpy, run.win, 10)), grids(run.shown));
}

TEST_F(OnScreen, EscapeAndCloseEndWithStatusZeroSilently)
{
	EXPECT_TRUE(escape(run));
	EXPECT_EQ(run.child->out(), "");
	EXPECT_EQ(run.child->err(), "");

	Session again = start({}, {});
	ASSERT_NE(again.win, 0u);
	send_delete_window(x.dpy, again.win);
	ASSERT_TRUE(again.child->wait_exit(2)) << "still running 2 s after close";
	EXPECT_TRUE(WIFEXITED(again.child->status));
	EXPECT_EQ(WEXITSTATUS(again.child->status), 0);
	EXPECT_EQ(again.child->out(), "");
	EXPECT_EQ(again.child->err(), "");
}

TEST_F(OnScreen, ArgumentsAndLocaleChangeNothing)
{
	const std::string locales = german_locale_dir();
	ASSERT_NE(locales, "");
	const struct {
		std::vector<std::string> args, env;
	} variants[] = {
		{{"-display", ":0", "-geometry", "200x100+5+5", "-bg", "red", "--help"}, {}},
		{{}, {"LC_ALL=de_DE.UTF-8", "LOCPATH=" + locales}},
	};
	ASSERT_TRUE(escape(run));
	for (const auto &v : variants) {
		Session r = start(v.args, v.env);
		ASSERT_NE(r.win, 0u);
		EXPECT_EQ(r.shown, run.shown);
		XWindowAttributes a;
		ASSERT_TRUE(XGetWindowAttributes(x.dpy, r.win, &a));
		EXPECT_EQ(a.width, 1200);
		EXPECT_TRUE(escape(r));
		EXPECT_EQ(r.child->out(), "");
		EXPECT_EQ(r.child->err(), "");
	}
}

// Pseudo-random real input all over the window, Escape excepted: the
// program survives it, stays responsive, and ends where the storm leads.
TEST_F(OnScreen, SurvivesAnInputStorm)
{
	const unsigned long keys[] = {XK_space, XK_Return, XK_Tab,   XK_a,  XK_s,   XK_q,
				      XK_x,     XK_Left,   XK_Right, XK_Up, XK_Down};
	std::mt19937 rng(1218);
	auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
	auto somewhere = [&] { pointer_to(x.dpy, run.win, pick(1200), pick(620)); };
	int events = 0;
	const double deadline = now_s() + 30;
	while (events < 2400 && now_s() < deadline) {
		switch (pick(4)) {
		case 0: // move
			somewhere();
			events += 1;
			break;
		case 1: { // click with any button, often on Step
			const int b = 1 + pick(3);
			if (pick(3) == 0)
				pointer_to(x.dpy, run.win, button_x + pick(button_w),
					   button_y + pick(button_h));
			else
				somewhere();
			button(x.dpy, b, true);
			button(x.dpy, b, false);
			events += 3;
			break;
		}
		case 2: { // drag
			const int b = 1 + pick(3);
			somewhere();
			button(x.dpy, b, true);
			const int steps = 1 + pick(5);
			for (int k = 0; k < steps; k++)
				somewhere();
			button(x.dpy, b, false);
			events += 3 + steps;
			break;
		}
		default: // key
			tap_key(x.dpy, keys[pick(sizeof keys / sizeof keys[0])]);
			events += 2;
		}
		if (events % 64 < 4)
			XSync(x.dpy, False);
	}
	ASSERT_GE(events, 2000) << "the storm ran out of time";
	RecordProperty("storm_events", events);

	// Let the toolkit catch up, then click Step, which shows that it answers.
	XSync(x.dpy, False);
	ASSERT_FALSE(wait_stable(x.dpy, run.win, 10, nullptr, 0.5).px.empty());
	click_step(run.win);
	const Image stormed = wait_stable(x.dpy, run.win, 10);
	ASSERT_TRUE(escape(run));
	EXPECT_EQ(run.child->err(), "");

	Session calm = start({}, {});
	ASSERT_NE(calm.win, 0u);
	click_step(calm.win);
	EXPECT_EQ(stormed, wait_stable(x.dpy, calm.win, 10));
	EXPECT_EQ(swatch_cell(stormed, 15, 15).at(0, 0), rgb_of(fl_gray_ramp(23)));
	EXPECT_TRUE(escape(calm));
}

// A whole session under valgrind: start, draw, Step, Escape.
TEST(Memcheck, FullSessionIsClean)
{
#ifdef TONEGRID_SANITIZED
	GTEST_SKIP() << "valgrind cannot run a sanitized binary";
#endif
	Xvfb x;
	ASSERT_FALSE(x.display.empty());
	Child c("/usr/bin/valgrind",
		{"--quiet", "--error-exitcode=99", "--leak-check=full",
		 "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
		 "--suppressions=" TONEGRID_SOURCE_DIR "/tests/valgrind.supp", program()},
		{"DISPLAY=" + x.display});
	const Window win = find_window(x.dpy, "Tonegrid", 60);
	ASSERT_NE(win, 0u);
	ASSERT_TRUE(wait_viewable(x.dpy, win, 60));
	// valgrind runs the program slowly: it can pause for long mid-drawing.
	const double quiet = 1.5;
	const Image start = wait_stable(x.dpy, win, 60, nullptr, quiet);
	ASSERT_FALSE(start.px.empty());
	click(x.dpy, win, button_cx, button_cy);
	const Image after = wait_stable(x.dpy, win, 60, &start, quiet);
	ASSERT_FALSE(after.px.empty());
	EXPECT_EQ(after.at(0, 0), rgb_of(fl_gray_ramp(0)));
	EXPECT_EQ(after.at(15 * cell, 0), rgb_of(fl_gray_ramp(23)));
	pointer_to(x.dpy, win, 600, 300);
	tap_key(x.dpy, XK_Escape);
	ASSERT_TRUE(c.wait_exit(60));
	EXPECT_TRUE(WIFEXITED(c.status));
	EXPECT_EQ(WEXITSTATUS(c.status), 0) << c.err();
	EXPECT_EQ(c.err(), "");
	EXPECT_EQ(c.out(), "");
}

TEST(NoDisplay, FailsWithTheToolkitsMessage)
{
	// A display number whose socket does not exist.
	int n = 900;
	struct stat st;
	while (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0)
		++n;
	for (const std::string &display : {std::string("DISPLAY"), ":" + std::to_string(n)}) {
		Child c(program(), {}, {display == "DISPLAY" ? display : "DISPLAY=" + display});
		ASSERT_TRUE(c.wait_exit(10)) << display;
		ASSERT_TRUE(WIFEXITED(c.status)) << display << ": ended by a signal";
		EXPECT_NE(WEXITSTATUS(c.status), 0) << display;
		const std::string err = c.err();
		EXPECT_NE(err.find("Can't open display"), std::string::npos) << err;
		EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
		EXPECT_EQ(c.out(), "");
	}
}

} // namespace
