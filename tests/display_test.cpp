// The program as a person sees and uses it: run on a private X server and,
// where the toolkit has a Wayland back end, on a headless Wayland
// compositor; driven by real pointer and key events, judged by the pixels
// it draws.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "expected_ramp.h"
#include "german_locale.h"
#include "procs.h"
#include "session.h"

void PrintTo(Backend b, std::ostream *os)
{
	*os << name_of(b);
}

namespace {

// The program under test is a Windows build, run through wine on the X
// server (the way qemu-user runs a foreign Linux build).
#ifdef TONEGRID_WINDOWS_PROGRAM
constexpr bool windows_program = true;
#else
constexpr bool windows_program = false;
#endif

// The release of FLTK that the program under test was built with, whose
// back ends and scaling the tests depend on: major * 100 + minor.
const std::string program_fltk = PROGRAM_FLTK;
const int program_release =
	std::stoi(program_fltk) * 100 + std::stoi(program_fltk.substr(program_fltk.find('.') + 1));

// Why the program cannot run on a back end, or "" where it can.
std::string cannot_run_on(Backend b)
{
	if (b == Backend::x11)
		return "";
	if (windows_program)
		return "wine runs on X11";
	if (program_release < 104)
		return "FLTK " + program_fltk + " has no Wayland back end";
	return "";
}

std::string program()
{
	const char *bin = std::getenv("TONEGRID_BIN");
	return bin ? bin : TONEGRID_PROGRAM;
}

std::uint32_t rgb_of(Fl_Color c)
{
	uchar r = 0;
	uchar g = 0;
	uchar b = 0;
	Fl::get_color(c, r, g, b);
	return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

Image swatch_cell(const Image &img, int i, int j)
{
	return img.crop(i * cell, j * cell, cell, cell);
}
Image value_cell(const Image &img, int i, int j)
{
	return img.crop((i + 16) * cell, j * cell, cell, cell);
}
Image grids(const Image &img)
{
	return img.crop(0, 0, 32 * cell, 16 * cell);
}

// The pixel where a scaling toolkit puts an edge at v in window
// coordinates.  FLTK 1.4 draws through GDI on Windows, which puts it at
// floor(v x scale), and through cairo on X11 and Wayland, which puts it at
// the nearest pixel, halves down (at 110 % the edge at 185 is at 203, not
// 204).  At 150 % and 200 % both agree: at 1.5 the cells are 55 and 56
// pixels wide by turns.  Worked in whole percent, as 1.1 has no exact
// double.
int edge(int v, double scale)
{
	const long at = v * std::lround(scale * 100);
	return static_cast<int>(windows_program ? at / 100 : (at + 49) / 100);
}

// The swatch pixels of the grids that are not their cell's gray, cells
// placed at the toolkit's edges.  The cells tile the grid, so this also
// counts any seam or hole.
int wrong_swatches(const Image &img, double scale, const Column (&ramp)[16])
{
	if (img.w < edge(16 * cell, scale) || img.h < edge(16 * cell, scale))
		return 16 * cell * 16 * cell;
	int wrong = 0;
	for (int i = 0; i < 16; i++) {
		const std::uint32_t gray = rgb_of(fl_gray_ramp(ramp[i].level));
		for (int y = 0; y < edge(16 * cell, scale); y++)
			for (int x = edge(i * cell, scale); x < edge((i + 1) * cell, scale); x++)
				wrong += img.at(x, y) != gray ? 1 : 0;
	}
	return wrong;
}
void expect_swatches(const Image &img, double scale, const Column (&ramp)[16])
{
	EXPECT_EQ(wrong_swatches(img, scale, ramp), 0) << "swatch pixels not their cell's gray";
}

// What one step shows, against the window at start-up: black and white
// swatches, " 0" and " 1" in the value boxes.
void expect_stepped(const Image &after, const Image &shown)
{
	const Image zero = value_cell(after, 0, 0);
	const Image one = value_cell(after, 15, 0);
	EXPECT_NE(one, zero);
	EXPECT_GT(dark_pixels(one, 2, 2, cell - 4, cell - 4), 5);
	// " 0" as printed before the step, away from the neighbour's text,
	// which overflows its box at start-up ("0.063" is wider than 33 pixels).
	EXPECT_EQ(zero.crop(4, 0, 29, cell), value_cell(shown, 0, 0).crop(4, 0, 29, cell));
	expect_swatches(after, 1, stepped_ramp);
	for (int i = 0; i < 16; i++)
		for (int j = 0; j < 16; j++)
			EXPECT_EQ(value_cell(after, i, j), i >= 8 ? one : zero)
				<< "value " << i << "," << j;
}

// Whether Step shows the keyboard focus: the toolkit's dotted box on its
// face, left of the label, where the face is otherwise plain.
bool focus_shown(const Image &img)
{
	if (img.px.empty())
		return false;
	return dark_pixels(img, button_x + 3, button_y + 2, button_w / 2 - 40, button_h - 4) > 0;
}

// The program printed nothing, on either stream.
void expect_silent(const Session &s)
{
	EXPECT_EQ(s.child.out(), "") << "on stdout";
	EXPECT_EQ(s.child.err(), "") << "on stderr";
}

// The window once it has settled; else a failure that names the wait, and
// an empty picture, which fails whatever judges it.
Image settled(const Session &s, const std::string &after)
{
	Image img;
	if (!s.wait_settled(img))
		ADD_FAILURE() << "the window never settled " << after;
	return img;
}

// The program started on a private server of one back end, completely
// drawn.  Skipped on Wayland where the toolkit has no Wayland back end.
class Screen : public ::testing::Test {
protected:
	Backend backend = Backend::x11;
	std::vector<std::unique_ptr<Server>> servers; // one for each run
	std::unique_ptr<Session> run;
	Image shown; // the first complete drawing

	void begin(Backend b)
	{
		backend = b;
		if (!cannot_run_on(backend).empty())
			GTEST_SKIP() << cannot_run_on(backend);
		run = start({}, {});
		ASSERT_TRUE(run->x.up()) << run->x.why_down;
		ASSERT_TRUE(run->wait_drawn()) << "no complete window";
		ASSERT_TRUE(run->wait_settled(shown)) << "the first drawing never settled";
	}

	// A run of the program on a server of its own: sway 1.10 was seen
	// never to show a window opened after another client's had closed.
	std::unique_ptr<Session> start(const std::vector<std::string> &args,
				       const std::vector<std::string> &env)
	{
		servers.push_back(std::make_unique<Server>(backend));
		return std::make_unique<Session>(*servers.back(), own(program(), args), env);
	}
};

// Each story on both back ends.
class OnScreen : public Screen, public ::testing::WithParamInterface<Backend> {
protected:
	void SetUp() override { begin(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(, OnScreen, ::testing::Values(Backend::x11, Backend::wayland),
			 ::testing::PrintToStringParamName());

class OnX11 : public Screen {
protected:
	void SetUp() override { begin(Backend::x11); }
};
class OnWayland : public Screen {
protected:
	void SetUp() override { begin(Backend::wayland); }
};

// Read through a connection of the test's own to the session's X server.
TEST_F(OnX11, WindowHasItsTitleFixedSizeAndNoPosition)
{
	std::string display;
	for (const std::string &v : run->x.env())
		if (v.compare(0, 8, "DISPLAY=") == 0)
			display = v.substr(8);
	Display *dpy = XOpenDisplay(display.c_str());
	ASSERT_NE(dpy, nullptr) << display;
	const std::unique_ptr<Display, int (*)(Display *)> closed(dpy, XCloseDisplay);
	const Window win = run->window.id;
	XWindowAttributes a;
	ASSERT_TRUE(XGetWindowAttributes(dpy, win, &a));
	EXPECT_EQ(a.width, window_w);
	EXPECT_EQ(a.height, window_h);
	XSizeHints hints;
	long supplied = 0;
	ASSERT_TRUE(XGetWMNormalHints(dpy, win, &hints, &supplied));
	ASSERT_TRUE(hints.flags & PMinSize);
	ASSERT_TRUE(hints.flags & PMaxSize);
	EXPECT_EQ(hints.min_width, window_w);
	EXPECT_EQ(hints.min_height, window_h);
	EXPECT_EQ(hints.max_width, window_w);
	EXPECT_EQ(hints.max_height, window_h);
	// The window system places the window; wine places every window
	// itself, and says so in its hints.
	if (!windows_program) {
		EXPECT_FALSE(hints.flags & (USPosition | PPosition)) << "flags " << hints.flags;
	}
}

// The compositor floats a window whose minimum and maximum sizes are equal
// (it would tile any other, filling the output).
TEST_F(OnWayland, WindowHasItsTitleAndFixedSize)
{
	EXPECT_EQ(run->window.w, window_w);
	EXPECT_EQ(run->window.h, window_h);
	EXPECT_TRUE(run->window.floating)
		<< "the compositor tiles it: its minimum and maximum sizes differ";
}

// Docks and task bars match a running window to its desktop entry by the
// entry's StartupWMClass or its name.
TEST_P(OnScreen, WindowIsKnownByItsDesktopEntry)
{
	if (windows_program)
		GTEST_SKIP() << "a desktop entry is for the Linux build; under wine the window's "
				"class is the executable's name";
	const std::string id = "org.tonegrid.Tonegrid";
	std::ifstream entry(TONEGRID_SOURCE_DIR "/data/" + id + ".desktop");
	std::string wm_class;
	for (std::string line; std::getline(entry, line);)
		if (line.compare(0, 15, "StartupWMClass=") == 0)
			wm_class = line.substr(15);
	ASSERT_NE(wm_class, "") << "the desktop entry names no StartupWMClass";
	const std::vector<std::string> names = run->window_class();
	ASSERT_EQ(names.size(), 2u);
	EXPECT_TRUE(std::count(names.begin(), names.end(), wm_class) ||
		    std::count(names.begin(), names.end(), id))
		<< "the window is \"" << names[0] << "\", \"" << names[1] << "\"";
}

TEST_P(OnScreen, StartShowsTheRampTwice)
{
	const Image &img = shown;
	const std::uint32_t gray = rgb_of(FL_GRAY);
	// A swatch is its gray level's colour edge to edge.
	expect_swatches(img, 1, start_ramp);
	for (int i = 0; i < 16; i++) {
		const Image box = value_cell(img, i, 0);
		for (int j = 0; j < 16; j++)
			EXPECT_EQ(value_cell(img, i, j), box) << "value box " << i << "," << j;
		// Sunken: dark top and left edges, light bottom and right ones,
		// sampled near the top, where no text reaches; the default gray
		// inside, and text printed on it.
		const int top = 4;
		EXPECT_LT(luma(box.at(0, top)), luma(gray)) << "column " << i;
		EXPECT_LT(luma(box.at(cell / 2, 0)), luma(gray)) << "column " << i;
		EXPECT_GT(luma(box.at(cell - 1, top)), luma(box.at(0, top))) << "column " << i;
		EXPECT_GT(luma(box.at(cell / 2, cell - 1)), luma(box.at(cell / 2, 0)));
		EXPECT_EQ(box.at(3, 3), gray) << "column " << i;
		EXPECT_GT(dark_pixels(box, 2, 2, cell - 4, cell - 4), 10) << "column " << i;
	}
	// Neighbouring columns print different numbers.
	for (int i = 1; i < 16; i++)
		EXPECT_NE(value_cell(img, i, 0), value_cell(img, i - 1, 0)) << "column " << i;

	// The button: raised frame, and a plain gray face but for its label in
	// the middle (no glyph, as a return button would draw).  On Wayland the
	// window has the keyboard focus from the start, and the toolkit shows
	// it on Step as a dotted box over the face.
	const Image b = img.crop(button_x, button_y, button_w, button_h);
	EXPECT_GT(luma(b.at(button_w / 3, 0)), luma(b.at(button_w / 3, button_h - 1)));
	EXPECT_GT(dark_pixels(b, button_w / 2 - 30, 0, 60, button_h), 10);
	for (int y = 3; y < button_h - 3 && GetParam() == Backend::x11; y++)
		for (int bx = 5; bx < button_w - 5; bx++)
			if (bx < button_w / 2 - 30 || bx >= button_w / 2 + 30) {
				ASSERT_EQ(b.at(bx, y), gray) << "button face at " << bx << "," << y;
			}
	// Window background around it and in the strip right of the grids.
	for (const auto &p :
	     {std::pair<int, int>{5, 610}, {1190, 300}, {1190, 610}, {600, 596}, {600, 618}})
		EXPECT_EQ(img.at(p.first, p.second), gray) << p.first << "," << p.second;
}

TEST_P(OnScreen, StepThresholdsOnceOnRealClicks)
{
	ASSERT_TRUE(run->click_step());
	const Image after = run->look();
	expect_stepped(after, shown);

	for (int k = 0; k < 5; k++)
		ASSERT_TRUE(run->click_step());
	EXPECT_EQ(run->look(), after);
}

// The window has the keyboard focus, and a keyboard user reaches Step with
// Tab.  Focus starts differently: on X11 without a window manager nothing
// has it (keys go to the window under the pointer, and the toolkit gives
// them to no widget), so the session gives the window the focus as a
// window manager would; on Wayland the compositor, and under wine wine
// itself, focus the window at once.  Step, the one widget that takes the
// focus, then has it.
void reach_step(Session &s)
{
	// Right of the grids, where a cursor that the compositor draws covers
	// no compared pixels, at this scale and zoomed.
	s.pointer_to(off_x, off_y);
	s.focus();
	for (int tabs = 0; tabs < 3 && !focus_shown(settled(s, "before a Tab")); tabs++)
		ASSERT_TRUE(s.tap_key(XK_Tab));
	ASSERT_TRUE(focus_shown(settled(s, "after the Tabs"))) << "Step does not show the focus";
}

// Step pressed with Space, the toolkit's own key for a button.  Each key
// is judged once the button's pressed look (0.15 s after Space) has passed
// and a press slid off Step has shown, which the program handles after
// the key.
TEST_P(OnScreen, StepsFromTheKeyboardAlone)
{
	const auto judged = [&](const char *after) {
		EXPECT_TRUE(run->click_step(true)) << "no press slid off Step after " << after;
		return settled(*run, after);
	};
	ASSERT_NO_FATAL_FAILURE(reach_step(*run));

	for (unsigned long k : {XK_Return, XK_KP_Enter}) {
		ASSERT_TRUE(run->tap_key(k));
		EXPECT_EQ(grids(judged(XKeysymToString(k))), grids(shown))
			<< XKeysymToString(k) << " stepped";
	}
	// Space steps, and shows Step pressed for 0.15 s, drawn with the step:
	// once the grids show it, the click waits out that look (a press within
	// it is swallowed).
	ASSERT_TRUE(run->tap_key(XK_space));
	bool changed = false;
	for (const double end = run->until(); !changed && now_s() < end;) {
		Image now;
		changed = run->wait_settled(now) && grids(now) != grids(shown);
	}
	ASSERT_TRUE(changed) << "Space did not step";
	const Image stepped = judged("Space");
	expect_stepped(stepped, shown);
	EXPECT_TRUE(focus_shown(stepped));
	// A second Space changes nothing but shows the same look, which the
	// looks of a busy machine may miss: awaited for a second, then the
	// click waits it out as above.
	ASSERT_TRUE(run->tap_key(XK_space));
	RecordProperty("second_space_look_seen", run->wait_step_sunken(1) ? "yes" : "no");
	EXPECT_EQ(grids(judged("a second Space")), grids(stepped))
		<< "a second Space changed the grids";
}

// FLTK 1.4 zooms every window from the keyboard (Ctrl + in steps, Ctrl 0
// back to 100 %), where a window has the focus: a help to people who see
// poorly, which the program keeps.
TEST_P(OnScreen, ZoomsFromTheKeyboard)
{
	if (program_release < 104)
		GTEST_SKIP() << "FLTK " << program_fltk << " does not zoom";
	ASSERT_NO_FATAL_FAILURE(reach_step(*run));
	// The toolkit shows the new scale for a second in a window of its own
	// over this one: the swatches are judged once it has gone.
	const auto swatches_at = [&](double scale, const Column(&ramp)[16]) {
		int wrong = -1;
		for (const double end = run->until(); wrong != 0 && now_s() < end; pause_ms(20))
			wrong = wrong_swatches(run->look(), scale, ramp);
		return wrong;
	};
	const unsigned long ctrl_plus[] = {XK_Control_L, XK_Shift_L, XK_equal};
	ASSERT_TRUE(run->tap_keys({std::begin(ctrl_plus), std::end(ctrl_plus)}));
	ASSERT_TRUE(run->wait_rescaled(1.1)) << "Ctrl + did not make the window 1320 x 682";
	EXPECT_EQ(swatches_at(1.1, start_ramp), 0) << "swatch pixels not their gray at 110 %";
	ASSERT_TRUE(run->tap_keys({std::begin(ctrl_plus), std::end(ctrl_plus)}));
	ASSERT_TRUE(run->wait_rescaled(1.2))
		<< "a second Ctrl + did not make the window 1440 x 744";
	EXPECT_EQ(swatches_at(1.2, start_ramp), 0) << "swatch pixels not their gray at 120 %";

	ASSERT_TRUE(run->click_step()) << "no click on Step at 120 %";
	EXPECT_EQ(swatches_at(1.2, stepped_ramp), 0) << "the click did not step at 120 %";
	ASSERT_TRUE(run->tap_keys({XK_Control_L, XK_0}));
	ASSERT_TRUE(run->wait_rescaled(1)) << "Ctrl 0 did not return the window to 1200 x 620";
	ASSERT_EQ(swatches_at(1, stepped_ramp), 0);
	expect_stepped(settled(*run, "back at 100 %"), shown);
}

// Keys other than Escape and presses released off the button do nothing.
TEST_P(OnScreen, OnlyAReleaseOverStepSteps)
{
	run->pointer_to(window_w / 2, window_h / 2);
	// On X11 space comes first, while nothing has focus; Tab then gives
	// Step the focus.  On Wayland the compositor, and under wine wine
	// itself, gives the window focus at once and Step has it from the
	// start, so space, Step's own key, is left out there.
	const bool focused = GetParam() == Backend::wayland || windows_program;
	for (unsigned long k : {XK_space, XK_Return, XK_KP_Enter, XK_a, XK_s, XK_q, XK_x, XK_Tab})
		if (!focused || k != XK_space) {
			ASSERT_TRUE(run->tap_key(k)) << XKeysymToString(k);
		}
	ASSERT_TRUE(run->click_step(true));
	ASSERT_TRUE(run->click_step(true)); // drawn once the first release was handled
	EXPECT_EQ(grids(run->look()), grids(shown));
	ASSERT_TRUE(run->click_step());
	EXPECT_NE(grids(run->look()), grids(shown));
}

// Escape, the window system's close request, and under wine Windows' own
// Alt+F4 (on the tests' own servers no window manager takes that chord).
TEST_P(OnScreen, EscapeOrCloseEndsWithStatusZeroSilently)
{
	for (const char *how : {"Escape", "close", "Alt+F4"}) {
		const std::string way = how;
		if (way == "Alt+F4" && !windows_program)
			continue;
		SCOPED_TRACE(way);
		auto s = start({}, {});
		ASSERT_TRUE(s->x.up()) << s->x.why_down;
		ASSERT_TRUE(s->wait_drawn()) << s->child.err();
		if (way == "Escape") {
			EXPECT_TRUE(s->escape()) << s->child.err();
		} else if (way == "close") {
			EXPECT_TRUE(s->close()) << s->child.err();
		} else {
			s->pointer_to(window_w / 2, window_h / 2);
			ASSERT_TRUE(s->tap_keys({XK_Alt_L, XK_F4}));
			EXPECT_TRUE(s->child.wait_exit(s->until()) && s->child.exited_zero());
		}
		expect_silent(*s);
	}
}

// A display name that no server of this machine answers to.
std::string unused_display()
{
	int n = 900;
	struct stat st;
	while (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0)
		++n;
	return ":" + std::to_string(n);
}

// Toolkit options, and an environment that gives any program asking for
// the user's locale a German one (its decimal comma is checked to load):
// the program asks for neither, and draws what it draws without them.  The
// text rule itself under a German LC_NUMERIC is the unit tests' to judge.
TEST_P(OnScreen, ArgumentsAndAGermanEnvironmentChangeNothing)
{
	// The fixture's session ends first: making the locale may take much of
	// its time under an emulator on a busy machine.
	ASSERT_TRUE(run->escape());
	const std::string locales = german_locale_dir();
	ASSERT_NE(locales, "") << "no de_DE.UTF-8 locale that this C library loads";
	const std::vector<std::string> variants[][2] = {
		{{"-display", unused_display(), "-geometry", "200x100+5+5", "-bg", "red", "--help"},
		 {}},
		{{}, {"LC_ALL=de_DE.UTF-8", "LOCPATH=" + locales}},
	};
	for (const auto &v : variants) {
		auto s = start(v[0], v[1]);
		ASSERT_TRUE(s->x.up()) << s->x.why_down;
		ASSERT_TRUE(s->wait_drawn()) << s->child.err();
		EXPECT_EQ(settled(*s, "at start"), shown);
		EXPECT_TRUE(s->escape());
		expect_silent(*s);
	}
}

// Pseudo-random real input all over the window, Escape excepted: the
// program survives it, stays responsive, and ends where the storm leads.
TEST_F(OnX11, SurvivesAnInputStorm)
{
	const unsigned long keys[] = {XK_space, XK_Return, XK_Tab,   XK_a,  XK_s,   XK_q,
				      XK_x,     XK_Left,   XK_Right, XK_Up, XK_Down};
	std::mt19937 rng(1218);
	auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
	auto somewhere = [&] { run->pointer_to(pick(window_w), pick(window_h)); };
	int events = 0;
	for (const double end = run->until(); events < 2400 && now_s() < end;) {
		switch (pick(4)) {
		case 0: // move
			somewhere();
			events += 1;
			break;
		case 1: { // click with any button, often on Step
			const int b = 1 + pick(3);
			if (pick(3) == 0)
				run->pointer_to(button_x + pick(button_w),
						button_y + pick(button_h));
			else
				somewhere();
			run->button(b, true);
			run->button(b, false);
			events += 3;
			break;
		}
		case 2: { // drag
			const int b = 1 + pick(3);
			somewhere();
			run->button(b, true);
			const int steps = 1 + pick(5);
			for (int k = 0; k < steps; k++)
				somewhere();
			run->button(b, false);
			events += 3 + steps;
			break;
		}
		default: // key
			ASSERT_TRUE(run->tap_key(keys[pick(sizeof keys / sizeof keys[0])]));
			events += 2;
		}
		if (events % 64 < 4)
			run->sync();
	}
	ASSERT_GE(events, 2000) << "the storm ran out of time";
	RecordProperty("storm_events", events);

	// A click on Step is handled after every event before it: the program
	// answers, and shows what one step shows.  First the window shows what
	// the storm did (its clicks and Spaces on Step have stepped): under
	// wine the program takes about a second to work through the storm and
	// redraws only at its end.  The window must stay the same over 0.2 s,
	// longer than the pressed look of a Space on Step lasts (0.15 s): a
	// press within that look is swallowed.
	Image stormy;
	bool calmed = false;
	for (const double end = run->until(); !calmed && now_s() < end; pause_ms(200)) {
		Image now;
		calmed = run->wait_settled(now) && grids(now) != grids(shown) && now == stormy;
		stormy = now;
	}
	ASSERT_TRUE(calmed) << "the window never settled on the storm's step";
	ASSERT_TRUE(run->click_step());
	const Image stormed = run->look();
	ASSERT_TRUE(run->escape());
	expect_silent(*run);

	auto calm = start({}, {});
	ASSERT_TRUE(calm->wait_drawn());
	ASSERT_TRUE(calm->click_step());
	EXPECT_EQ(grids(stormed), grids(calm->look()));
	EXPECT_EQ(swatch_cell(stormed, 15, 15).at(0, 0), rgb_of(fl_gray_ramp(23)));
	EXPECT_TRUE(calm->escape());
}

// A display that scales the window up, as most laptop screens do: the
// toolkit's own scaling factor on X11, the output's scale on Wayland, and
// for the Windows program Windows' own display scale, which Windows users
// set in Settings (the toolkit follows the system's DPI).
enum class Via { toolkit, output, windows };
struct Scaling {
	Backend backend;
	double scale;
	bool sharp; // whether the toolkit draws at exactly this scale
	Via via;
};

void PrintTo(const Scaling &c, std::ostream *os)
{
	*os << name_of(c.backend) << " at " << c.scale
	    << (c.via == Via::windows ? " (Windows)" : "");
}

// FLTK 1.4 binds neither wp_fractional_scale nor wp_viewporter: at output
// scale 1.5 it draws at 2 and the compositor shrinks the picture, which
// blends every edge, so those pixels are not compared.
std::vector<Scaling> scalings()
{
	std::vector<Scaling> all = {
		{Backend::x11, 1.5, true, Via::toolkit},
		{Backend::x11, 2, true, Via::toolkit},
		{Backend::wayland, 2, true, Via::output},
		{Backend::wayland, 1.5, false, Via::output},
	};
	if (windows_program)
		for (double scale : {1.25, 1.5, 2.0})
			all.push_back({Backend::x11, scale, true, Via::windows});
	return all;
}

class Scaled : public ::testing::TestWithParam<Scaling> {};
INSTANTIATE_TEST_SUITE_P(, Scaled, ::testing::ValuesIn(scalings()), [](const auto &info) {
	const Scaling &c = info.param;
	char at[16];
	std::snprintf(at, sizeof at, "%g", c.scale);
	std::replace(at, at + sizeof at, '.', '_');
	return (c.via == Via::windows ? std::string("Windows") : name_of(c.backend)) + "At" + at;
});

TEST_P(Scaled, DrawsSharpAndStepsOnceOnARealClick)
{
	if (!cannot_run_on(GetParam().backend).empty())
		GTEST_SKIP() << cannot_run_on(GetParam().backend);
	if (program_release < 104)
		GTEST_SKIP() << "FLTK " << program_fltk << " does not scale";
	const Scaling c = GetParam();
	Server x(c.backend, c.via == Via::output ? c.scale : 1);
	ASSERT_TRUE(x.up()) << x.why_down;
	// The toolkit's factor, or Windows' scale in percent for the run's
	// wine prefix.
	char set[40] = "";
	if (c.via == Via::toolkit)
		std::snprintf(set, sizeof set, "FLTK_SCALING_FACTOR=%g", c.scale);
	if (c.via == Via::windows)
		std::snprintf(set, sizeof set, "WINE_RUN_SCALE=%ld", std::lround(c.scale * 100));
	Session s(x, own(program()),
		  *set ? std::vector<std::string>{set} : std::vector<std::string>{});
	ASSERT_TRUE(s.wait_drawn()) << s.child.err();

	// The window's size in device pixels shows the scale in effect.
	Image start;
	ASSERT_TRUE(s.wait_settled(start)) << "the first drawing never settled";
	ASSERT_EQ(start.w, std::lround(window_w * c.scale));
	ASSERT_EQ(start.h, std::lround(window_h * c.scale));
	if (c.sharp) {
		expect_swatches(start, c.scale, start_ramp);
		// Every value box prints its number inside its sunken frame.
		const int inset = static_cast<int>(std::lround(4 * c.scale));
		for (int i = 16; i < 32; i++)
			for (int j = 0; j < 16; j++) {
				const int x0 = edge(i * cell, c.scale);
				const int y0 = edge(j * cell, c.scale);
				const int x1 = edge((i + 1) * cell, c.scale);
				const int y1 = edge((j + 1) * cell, c.scale);
				EXPECT_GT(dark_pixels(start, x0 + inset, y0 + inset,
						      x1 - x0 - 2 * inset, y1 - y0 - 2 * inset),
					  10)
					<< "value box " << i - 16 << "," << j;
			}
	}

	ASSERT_TRUE(s.click_step());
	if (c.sharp) {
		const Image after = settled(s, "after the click");
		expect_swatches(after, c.scale, stepped_ramp);
		ASSERT_TRUE(s.click_step());
		EXPECT_EQ(s.look(), after) << "a second press changed the window";
	}
	EXPECT_TRUE(s.escape()) << s.child.err();
	expect_silent(s);
}

// The processes descended from pid.
std::vector<Proc> descendants(int pid)
{
	std::multimap<int, Proc> by_parent;
	for (const auto &e : std::filesystem::directory_iterator("/proc")) {
		const std::string name = e.path().filename();
		if (name.find_first_not_of("0123456789") == std::string::npos) {
			const Proc p = proc_of(std::atoi(name.c_str()));
			if (p.pid)
				by_parent.emplace(p.ppid, p);
		}
	}
	std::vector<Proc> all;
	std::vector<int> parents = {pid};
	while (!parents.empty()) {
		const int parent = parents.back();
		parents.pop_back();
		for (auto [k, end] = by_parent.equal_range(parent); k != end; ++k) {
			all.push_back(k->second);
			parents.push_back(k->second.pid);
		}
	}
	return all;
}

// Those of procs that still run.
std::vector<Proc> running(const std::vector<Proc> &procs)
{
	std::vector<Proc> left;
	for (const Proc &p : procs) {
		const Proc now = proc_of(p.pid);
		if (now.start == p.start && runs(now))
			left.push_back(p);
	}
	return left;
}

// The processes whose environment names dir: whatever a session's
// children started, however far down and wherever it was reparented
// (wine's server leaves its parent), as each child's HOME lies in dir.
std::vector<Proc> naming(const std::string &dir)
{
	std::vector<Proc> all;
	for (const auto &e : std::filesystem::directory_iterator("/proc")) {
		const std::string name = e.path().filename();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::ifstream f(e.path() / "environ", std::ios::binary);
		const std::string env{std::istreambuf_iterator<char>(f), {}};
		const Proc p = proc_of(std::atoi(name.c_str()));
		if (runs(p) && env.find(dir + "/") != std::string::npos)
			all.push_back(p);
	}
	return all;
}

// The sockets left in the folder tree dir: a server that ended cleanly
// removes its own.
std::vector<std::string> sockets_in(const std::string &dir)
{
	std::vector<std::string> left;
	std::error_code ignored;
	for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ignored))
		if (e.is_socket(ignored))
			left.push_back(e.path());
	return left;
}

// Whether path is a socket that no server listens on.
bool stale_socket(const std::string &path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
		return false;
	sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	path.copy(addr.sun_path, sizeof addr.sun_path - 1);
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	const bool refused = fd >= 0 &&
			     connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 &&
			     errno == ECONNREFUSED;
	if (fd >= 0)
		close(fd);
	return refused;
}

// Whatever a test starts ends with it, however it ends: a copy of this
// test process holds a session with the program drawn, and is killed
// outright, with no chance to clean up.  Its server, the program and
// whatever they started end, and the servers remove their sockets and
// locks; only the copy's own folders, which it had no chance to remove,
// are left for this test to remove.
class KilledMidSession : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(, KilledMidSession, ::testing::Values(Backend::x11, Backend::wayland),
			 ::testing::PrintToStringParamName());

TEST_P(KilledMidSession, LeavesNoProcessSocketOrLock)
{
	if (!cannot_run_on(GetParam()).empty())
		GTEST_SKIP() << cannot_run_on(GetParam());
	// The copy's folders go in one of this test's.
	const std::string tmp = private_dir("killed");
	ASSERT_NE(tmp, "");
	const std::unique_ptr<const std::string, void (*)(const std::string *)> removed(
		&tmp, [](const std::string *dir) {
			std::error_code ignored;
			std::filesystem::remove_all(*dir, ignored);
		});
	int ready[2];
	ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
	const pid_t test = fork();
	ASSERT_GE(test, 0);
	if (test == 0) {
		close(ready[0]);
		setenv("TMPDIR", tmp.c_str(), 1);
		Server x(GetParam());
		Session s(x, own(program()));
		// "y", and the X server's display if there is one.
		std::string up = x.up() && s.wait_drawn() ? "y" : "n";
		for (const std::string &v : x.env())
			if (v.compare(0, 9, "DISPLAY=:") == 0)
				up += " " + v.substr(9);
		if (write(ready[1], up.data(), up.size()) == static_cast<ssize_t>(up.size()))
			for (;;)
				pause();
		_exit(1);
	}
	close(ready[1]);
	char said[32] = "";
	pollfd p = {ready[0], POLLIN, 0};
	const bool answered = poll(&p, 1, 60000) == 1 && read(ready[0], said, sizeof said - 1) > 0;
	close(ready[0]);
	const std::vector<Proc> started = descendants(test);
	const std::vector<Proc> named = naming(tmp);
	kill(test, SIGKILL);
	waitpid(test, nullptr, 0);
	ASSERT_TRUE(answered && said[0] == 'y') << "the session did not come up";
	ASSERT_GE(started.size(), 2u) << "no server and program to watch";
	ASSERT_GE(named.size(), 2u) << "the test cannot see the session's processes";
	// Under wine, the one that leaves its parent: wine's server
	// (wineserver64 on Debian 12, wineserver since).
	if (windows_program) {
		ASSERT_TRUE(std::any_of(named.begin(), named.end(), [](const Proc &q) {
			return q.name.rfind("wineserver", 0) == 0;
		})) << "the test cannot see wine's server";
	}

	const auto survivors = [&] {
		std::vector<Proc> left = running(started);
		for (const Proc &q : naming(tmp))
			if (std::none_of(left.begin(), left.end(),
					 [&](const Proc &r) { return r.pid == q.pid; }))
				left.push_back(q);
		return left;
	};
	std::vector<Proc> left = survivors();
	for (const double until = now_s() + 20; !left.empty() && now_s() < until; pause_ms(10))
		left = survivors();
	std::string names;
	for (const Proc &q : left) {
		names += " " + q.name + "(" + std::to_string(q.pid) + ")";
		kill(q.pid, SIGKILL); // and this test leaves nothing either
	}
	EXPECT_TRUE(left.empty()) << "still running after the test died:" << names;

	EXPECT_EQ(sockets_in(tmp), std::vector<std::string>{});
	// The X server's socket and lock, unless a new server has them: the
	// tests side by side take the first free display.
	if (said[1] == ' ') {
		const std::string n = said + 2;
		EXPECT_FALSE(stale_socket("/tmp/.X11-unix/X" + n)) << "the X server's socket";
		int locked = 0;
		std::ifstream("/tmp/.X" + n + "-lock") >> locked;
		EXPECT_TRUE(locked == 0 || std::none_of(started.begin(), started.end(),
							[&](auto &q) { return q.pid == locked; }))
			<< "the X server's lock";
	}
}

// A whole session under valgrind: start, draw, Step, Escape.
TEST(Memcheck, FullSessionIsClean)
{
#ifdef TONEGRID_SANITIZED
	GTEST_SKIP() << "valgrind cannot run a sanitized binary";
#endif
	if (own(program()).size() > 1)
		GTEST_SKIP() << "valgrind runs only native programs, not one under an emulator";
	Server x;
	ASSERT_TRUE(x.up()) << x.why_down;
	Session s(x,
		  {VALGRIND, "--quiet", "--error-exitcode=99", "--leak-check=full",
		   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
		   std::string("--suppressions=") + TONEGRID_SOURCE_DIR + "/tests/valgrind.supp",
		   program()},
		  {}, 240);
	ASSERT_TRUE(s.wait_drawn());
	ASSERT_TRUE(s.click_step());
	expect_swatches(s.look(), 1, stepped_ramp);
	EXPECT_TRUE(s.escape()) << s.child.err();
	expect_silent(s);
}

// Without a display the toolkit says so on one line and exits with 1.
TEST(NoDisplay, FailsWithTheToolkitsMessage)
{
	if (windows_program)
		GTEST_SKIP() << "a Windows program opens no X display: wine's message is not "
				"the toolkit's";
	for (const std::string &env :
	     {std::string("NO_DISPLAY=1"), "DISPLAY=" + unused_display()}) {
		Child c(own(program()), {env});
		ASSERT_TRUE(c.wait_exit(now_s() + 10)) << env;
		ASSERT_TRUE(WIFEXITED(c.status)) << env << ": ended by a signal";
		EXPECT_EQ(WEXITSTATUS(c.status), 1) << env;
		const std::string err = c.err();
		EXPECT_NE(err.find("Can't open display"), std::string::npos) << err;
		EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
		EXPECT_EQ(c.out(), "");
	}
}

} // namespace
