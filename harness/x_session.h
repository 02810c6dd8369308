// A private X server, tonegrid (or the benchmark's floor) run on it, and
// real input through XTEST: what the tests, the tools and the benchmark
// share.
#ifndef X_SESSION_H
#define X_SESSION_H

#include <X11/Xlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The window's geometry as the program lays it out.
constexpr int window_w = 1200, window_h = 620;
constexpr int cell = 37; // width and height of a grid cell
constexpr int button_x = 20, button_y = 602, button_w = 1160, button_h = 15;
constexpr int button_cx = button_x + button_w / 2, button_cy = button_y + button_h / 2;

double now_s(); // monotonic clock in seconds

// A private Xvfb on a free display; killed when this goes out of scope.
struct Xvfb {
	Xvfb();
	~Xvfb();
	Xvfb(const Xvfb &) = delete;
	Xvfb &operator=(const Xvfb &) = delete;

	int pid = -1;
	std::string display; // ":N", empty when the server did not start
	Display *dpy = nullptr;
};

// The command that runs a program of this build with args: the program
// itself, or in a cross build the emulator that runs it.
std::vector<std::string> own(const std::string &program, std::vector<std::string> args = {});

// A command (program and arguments) started with its output captured and
// an environment of its own: PATH, HOME in a private folder, the
// sanitizers' options if set, and env ("NAME=value" entries).  Killed and
// reaped when this goes out of scope if it has not ended by then.
struct Child {
	Child(const std::vector<std::string> &command, const std::vector<std::string> &env);
	~Child();
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	bool wait_exit(double deadline); // true once ended, false at the deadline
	bool exited_zero() const;        // ended with exit status 0
	std::string out() const;         // what it wrote to stdout
	std::string err() const;         // what it wrote to stderr

	int pid = -1;
	int status = 0; // wait status once ended
	bool ended = false;
	double user_s = 0, sys_s = 0; // CPU time, once ended
	long max_rss_kb = 0;          // peak resident set, once ended
	std::string dir;              // folder of the captured output and HOME
};

// Pixels as 0xRRGGBB values, row by row.
struct Image {
	int w = 0, h = 0;
	std::vector<std::uint32_t> px;
	std::uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
	bool operator==(const Image &o) const { return w == o.w && h == o.h && px == o.px; }
	bool operator!=(const Image &o) const { return !(*this == o); }
	Image crop(int x, int y, int cw, int ch) const;
};
void PrintTo(const Image &img, std::ostream *os); // for test failure messages

int luma(std::uint32_t p); // 0..255
// Pixels darker than mid-gray in the rectangle: printed text.
int dark_pixels(const Image &img, int x, int y, int w, int h);

// The window's pixels, whole or a rectangle of them; empty on failure.
Image capture(Display *dpy, Window win);
Image capture(Display *dpy, Window win, int x, int y, int w, int h);

// Real input, at window coordinates.
void pointer_to(Display *dpy, Window win, int x, int y);
void button(Display *dpy, int number, bool press);
void tap_key(Display *dpy, unsigned long keysym);

// A program on the server, from its start to its end.  Every wait ends at
// one deadline, given when the program starts.
struct Session {
	Session(Xvfb &x, const std::vector<std::string> &command,
		const std::vector<std::string> &env = {}, double seconds = 30);

	// Waits until a new window titled title is viewable and completely drawn:
	// the Step button, the last child drawn, shows its label.
	bool drawn(const char *title = "Tonegrid");
	// Presses Step and releases over it, or after sliding off it (which
	// must not fire it).  Each move waits until the button shows it, as
	// under a person's hand: once the release shows, the toolkit has run
	// the callback and drawn what it asked for.
	bool click_step(bool slide_off = false);
	// Escape with the pointer in the window, or the window manager's close
	// request; then waits for the end.  True when it exited with status 0.
	bool escape();
	bool close();

	Image look() const { return capture(x.dpy, win); }

	Xvfb &x;
	double started; // when the program was started
	double deadline;
	std::vector<Window> earlier; // top-level windows before the start
	Child child;
	Window win = 0;
	double mapped_s = 0, drawn_s = 0; // seconds from the start to mapped, drawn
};

#endif
