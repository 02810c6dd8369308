// A private display server, X11 (Xvfb) or Wayland (sway, headless),
// tonegrid (or the benchmark's floor) run on it, and real input: what the
// tests, the tools and the benchmark share.
#ifndef SESSION_H
#define SESSION_H

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;
struct xkb_keymap;

// The window's geometry as the program lays it out.
constexpr int window_w = 1200, window_h = 620;
constexpr int cell = 37; // width and height of a grid cell
constexpr int button_x = 20, button_y = 602, button_w = 1160, button_h = 15;
// Clicks land near the button's right end, and a slide off it ends in the
// strip right of the grids: on Wayland the compositor draws the cursor into
// the pixels, down and right of its tip, and there it covers neither the
// grids nor the part of the button that the waits look at.
constexpr int click_x = button_x + button_w - 10, click_y = button_y + button_h / 2;
constexpr int off_x = window_w - 8, off_y = window_h / 2;

double now_s(); // monotonic clock in seconds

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

// What a command printed on stdout, run to its end within seconds; empty
// when it failed.
std::string output_of(const std::vector<std::string> &command, const std::vector<std::string> &env,
		      double seconds = 10);

enum class Backend { x11, wayland };
const char *name_of(Backend backend); // "X11" or "Wayland"

// A private display server, stopped when this goes out of scope: Xvfb on a
// free display, or sway on a headless output of 1600 x 900 in a private
// runtime folder, holding one virtual pointer and one virtual keyboard for
// the whole session.
struct Server {
	explicit Server(Backend backend = Backend::x11);
	~Server();
	Server(const Server &) = delete;
	Server &operator=(const Server &) = delete;

	bool up() const { return why_down.empty(); }
	// What a client needs to reach this server, and nothing else: the
	// toolkit's back end named explicitly, and the display or socket.
	std::vector<std::string> env() const;

	Backend backend;
	std::string why_down = "not started"; // empty once it accepts clients
	int pid = -1;
	std::string display; // X11: ":N"
	Display *dpy = nullptr;
	std::string runtime;  // Wayland: the private XDG_RUNTIME_DIR
	std::string socket;   // Wayland: its wayland-N
	std::string swaysock; // Wayland: the compositor's IPC socket
	wl_display *wl = nullptr;
	wl_proxy *pointer = nullptr;       // zwlr_virtual_pointer_v1
	wl_proxy *keyboard = nullptr;      // zwp_virtual_keyboard_v1
	xkb_keymap *keymap = nullptr;      // the keyboard's
	std::unique_ptr<Child> compositor; // Wayland: sway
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

// A program on the server, from its start to its end.  Every wait ends at
// one deadline, given when the program starts.
struct Session {
	Session(Server &x, const std::vector<std::string> &command,
		const std::vector<std::string> &env = {}, double seconds = 30);

	// Waits until a new window titled title is viewable and completely drawn:
	// the Step button, the last child drawn, shows its label.
	bool drawn(const char *title = "Tonegrid");
	// Presses Step and releases over it, or after sliding off it (which
	// must not fire it).  Each move waits until the button shows it, as
	// under a person's hand: once the release shows, the toolkit has run
	// the callback and drawn what it asked for.
	bool click_step(bool slide_off = false);
	// Escape with the pointer in the window, or the window system's close
	// request; then waits for the end.  True when it exited with status 0.
	bool escape();
	bool close();

	// The window's pixels, whole or a rectangle of them; empty on failure.
	Image look() const { return look(0, 0, w, h); }
	Image look(int x, int y, int cw, int ch) const;

	// Real input, at window coordinates; sync() returns once the server
	// has taken all of it.
	void pointer_to(int x, int y);
	void button(int number, bool press);
	bool tap_key(unsigned long keysym); // false if no key types keysym
	void sync();

	// The class the window system knows the window by: X11's WM_CLASS
	// instance and class, or Wayland's app_id (twice).
	std::vector<std::string> window_class() const;

	Server &x;
	double started; // when the program was started
	double deadline;
	std::vector<Window> earlier; // top-level windows before the start
	Child child;
	Window win = 0;                   // the window: X11's, or the compositor's id
	int wx = 0, wy = 0, w = 0, h = 0; // its place on the screen and size
	std::string app_id;               // Wayland
	bool floating = false;            // Wayland: the compositor floats it
	double mapped_s = 0, drawn_s = 0; // seconds from the start to mapped, drawn

private:
	bool find_wayland_window(const char *title);
};

#endif
