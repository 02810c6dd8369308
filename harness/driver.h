// One display system as a session sees it: its server, its input, its
// capture and its window list.  Each lives in drivers/, made once with
// the server that it starts; the session speaks to it only through this.
#ifndef DRIVER_H
#define DRIVER_H

#include <memory>
#include <string>
#include <vector>

#include "image.h"

using WindowId = unsigned long; // X11's window, or the compositor's view

// A top-level window as the display system shows it: its place on the
// screen and its size, in the driver's coordinates.
struct Place {
	WindowId id = 0;
	int x = 0, y = 0, w = 0, h = 0;
	bool floating = false; // the compositor floats it (Wayland)
};

// A top-level window and what the session looks for in one.
struct TopLevel {
	Place place;
	std::string title;
	bool viewable = false;
};

struct Driver {
	virtual ~Driver() = default;

	// What a client needs to reach the server, and nothing else: the
	// toolkit's back end named explicitly, and the display or socket.
	virtual std::vector<std::string> env() const = 0;

	// The top-level windows now; this and capture give up at until
	// (now_s()'s clock).
	virtual std::vector<TopLevel> top_levels(double until) const = 0;
	// The class the window system knows it by, as instance and class.
	virtual std::vector<std::string> window_class(const Place &win) const = 0;

	// The pixels of a rectangle of the window, at the screen's density;
	// empty on failure.
	virtual Image capture(const Place &win, int x, int y, int w, int h, double until) const = 0;

	// Real input, at window coordinates.
	virtual void pointer_to(const Place &win, int x, int y) = 0;
	virtual void button(int number, bool press) = 0;
	// The key that types keysym without a modifier, at the first level of
	// the keyboard's map, or 0 if none does; and that key's press or release.
	virtual unsigned key_for(unsigned long keysym) const = 0;
	virtual void key(unsigned code, bool press) = 0;
	virtual void hand_leaves() = 0;           // after a click: the pointer leaves no mark
	virtual void sync() = 0;                  // returns once the server has taken the input
	virtual void close(const Place &win) = 0; // the window system's close request
	// Gives the window the keyboard focus, as a window manager does when a
	// window opens (the tests' X server runs none).
	virtual void focus(const Place &win) = 0;
};

// Start a server of one display system: Xvfb, or sway on a headless
// output at the given scale.  Null, with why, when it does not come up.
std::unique_ptr<Driver> start_x11(std::string &why);
std::unique_ptr<Driver> start_wayland(std::string &why, double scale);

#endif
