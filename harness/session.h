// A private display server, X11 (Xvfb) or Wayland (sway, headless),
// tonegrid (or the benchmark's floor) run on it, and real input: what the
// tests, the tools and the benchmark share.
#ifndef SESSION_H
#define SESSION_H

#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "driver.h"
#include "image.h"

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

enum class Backend { x11, wayland };
const char *name_of(Backend backend); // "X11" or "Wayland"

// A private display server, stopped when this goes out of scope: Xvfb on a
// free display, or sway on a headless output of 1600 x 900 in a private
// runtime folder, holding one virtual pointer and one virtual keyboard for
// the whole session.  The back end is picked here, once.  output_scale is
// the Wayland output's scale; an X server has none (there the toolkit
// scales through FLTK_SCALING_FACTOR).
struct Server {
	explicit Server(Backend backend = Backend::x11, double output_scale = 1);
	// A display system of the caller's own, such as a test's model of one.
	explicit Server(std::unique_ptr<Driver> driver);

	bool up() const { return driver != nullptr; }
	std::vector<std::string> env() const
	{
		return up() ? driver->env() : std::vector<std::string>{};
	}

	Backend backend;
	std::string why_down; // why it did not come up
	std::unique_ptr<Driver> driver;
};

// A program on the server, from its start to its end.  Each wait gives up
// wait_s seconds after it begins, its tools' own time included, and
// returns false then: callers assert it.
struct Session {
	Session(Server &x, const std::vector<std::string> &command,
		const std::vector<std::string> &env = {}, double wait_s = 30);

	// When a wait that begins now gives up.
	double until() const { return now_s() + wait_s; }

	// Waits until a new window titled title is viewable and completely drawn:
	// the Step button, the last child drawn, shows its label.
	[[nodiscard]] bool wait_drawn(const char *title = "Tonegrid");
	// Waits until the window has the size of the layout at scale in the
	// driver's pixels (the toolkit zooms it from the keyboard) and is
	// completely drawn at that size; the session's coordinates follow it.
	[[nodiscard]] bool wait_rescaled(double scale);
	// Waits until two looks of the whole window 50 ms apart agree (a
	// program under wine shows a large repaint in parts), and puts it in img.
	[[nodiscard]] bool wait_settled(Image &img) const;
	// Wait until Step shows its sunken frame, as a held button does, or
	// its raised one; the first within seconds where they are given.
	[[nodiscard]] bool wait_step_sunken(double seconds = 0) const;
	[[nodiscard]] bool wait_step_raised() const;
	// Presses Step and releases over it, or after sliding off it (which
	// must not fire it), as a person's hand does: the press once Step shows
	// raised, the release once it shows sunken; true once it shows raised
	// again, when the toolkit has run the callback and drawn what it asked
	// for.  Whatever the outcome, the mouse button is released again, as a
	// held one would swallow every later press.
	[[nodiscard]] bool click_step(bool slide_off = false);
	// Escape with the pointer in the window, or the window system's close
	// request; then waits for the end.  True when it exited with status 0.
	[[nodiscard]] bool escape();
	[[nodiscard]] bool close();
	void focus(); // the window system gives the window the keyboard focus

	// The window's pixels, whole or a rectangle of them, at the screen's
	// density, taken within wait_s; empty on failure.
	Image look() const { return look(0, 0, window_w, window_h); }
	Image look(int x, int y, int cw, int ch) const;

	// Real input, at window coordinates; sync() returns once the server
	// has taken all of it.
	void pointer_to(int x, int y);
	void button(int number, bool press);
	// Presses the keys that type keysyms without a modifier in order, then
	// releases them in reverse (a chord such as Alt+F4); false, sending
	// nothing, if no key types one of them so.
	bool tap_key(unsigned long keysym);
	bool tap_keys(const std::vector<unsigned long> &keysyms);
	void sync();

	// The class the window system knows the window by: X11's WM_CLASS
	// instance and class, or Wayland's app_id (twice).
	std::vector<std::string> window_class() const;

	Server &x;
	double wait_s;
	double started;                // when the program was started
	std::vector<WindowId> earlier; // top-level windows before the start
	Child child;
	std::string titled; // the title wait_drawn() looked for
	Place window;       // the window, once wait_drawn() has found it
	// The window's coordinates (those of the program's layout, which the
	// session's methods take) in the driver's: more than 1 where the
	// toolkit scales the window up.
	double unit = 1;
	double mapped_s = 0, drawn_s = 0; // seconds from the start to mapped, drawn
};

#endif
