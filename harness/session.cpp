#include "session.h"

#include <X11/keysym.h>

#include <cmath>

const char *name_of(Backend backend)
{
	return backend == Backend::x11 ? "X11" : "Wayland";
}

static std::unique_ptr<Driver> start(Backend backend, double output_scale, std::string &why)
{
	if (backend == Backend::wayland)
		return start_wayland(why, output_scale);
	if (output_scale == 1)
		return start_x11(why);
	why = "an X server has no output scale";
	return nullptr;
}

Server::Server(Backend backend, double output_scale)
    : backend(backend), driver(start(backend, output_scale, why_down))
{
}

Session::Session(Server &x, const std::vector<std::string> &command,
		 const std::vector<std::string> &env, double seconds)
    : x(x), started(now_s()), deadline(started + seconds),
      earlier(x.up() ? x.driver->windows() : std::vector<WindowId>{}), child(command, [&] {
	      std::vector<std::string> all = x.env();
	      all.insert(all.end(), env.begin(), env.end());
	      return all;
      }())
{
}

// A window coordinate in the driver's.
static int driver_at(const Session &s, int v)
{
	return static_cast<int>(std::lround(v * s.unit));
}

Image Session::look(int lx, int ly, int cw, int ch) const
{
	if (!window.id)
		return Image();
	const int dx = driver_at(*this, lx), dy = driver_at(*this, ly);
	return x.driver->capture(window, dx, dy, driver_at(*this, lx + cw) - dx,
				 driver_at(*this, ly + ch) - dy);
}

Image Session::settled() const
{
	for (Image was = look(); now_s() < deadline;) {
		pause_ms(50);
		Image now = look();
		if (!now.px.empty() && now == was)
			return now;
		was = now;
	}
	return Image();
}

void Session::pointer_to(int px, int py)
{
	x.driver->pointer_to(window, driver_at(*this, px), driver_at(*this, py));
}

void Session::button(int number, bool press)
{
	x.driver->button(number, press);
}

bool Session::tap_key(unsigned long keysym)
{
	return x.driver->tap_keys({keysym});
}

bool Session::tap_keys(const std::vector<unsigned long> &keysyms)
{
	return x.driver->tap_keys(keysyms);
}

void Session::sync()
{
	x.driver->sync();
}

std::vector<std::string> Session::window_class() const
{
	return x.driver->window_class(window);
}

// The Step button's pixels, left of where the clicks land.
constexpr int looked_w = click_x - 40 - button_x;
static Image button_look(const Session &s)
{
	return s.look(button_x, button_y, looked_w, button_h);
}

// Whether the Step button, the last child drawn, shows its label: dark
// text on a face of one light gray, which neither the unpainted window nor
// the server's background shows.  px turns the button's coordinates into
// the picture's pixels.
static bool button_drawn(const Session &s)
{
	const Image b = button_look(s);
	if (b.px.empty())
		return false;
	const double d = static_cast<double>(b.w) / looked_w;
	const auto px = [d](int v) { return static_cast<int>(v * d); };
	const int mid = b.h / 2;
	bool face = true;
	for (int i = px(5); i < px(100); i++)
		face = face && b.at(i, mid) == b.at(px(4), mid);
	const int l = luma(b.at(px(4), mid));
	return face && l > 150 && l < 250 &&
	       dark_pixels(b, px(button_w / 2 - 30), px(2), px(60), b.h - 2 * px(2)) > 0;
}

bool Session::drawn(const char *title)
{
	titled = title;
	// A program that has ended draws nothing more.
	for (; x.up() && !child.wait_exit(0) && now_s() < deadline; pause_ms(2)) {
		if (mapped_s && button_drawn(*this)) {
			drawn_s = now_s() - started;
			return true;
		}
		// Found again while it is not drawn, so that a window moved or
		// resized after it was mapped is judged where it is now.
		if (x.driver->find(title, earlier, window)) {
			if (!mapped_s)
				mapped_s = now_s() - started;
			unit = static_cast<double>(window.w) / window_w;
		}
	}
	return false;
}

bool Session::rescaled(double scale)
{
	const long w = std::lround(window_w * scale), h = std::lround(window_h * scale);
	for (; now_s() < deadline; pause_ms(2)) {
		Place now;
		if (!x.driver->find(titled.c_str(), earlier, now) || now.w != w || now.h != h)
			continue;
		window = now;
		unit = static_cast<double>(window.w) / window_w;
		if (button_drawn(*this))
			return true;
	}
	return false;
}

// Waits until the button looks other than was; returns the new look, or an
// empty image at the deadline.
static Image button_change(const Session &s, const Image &was)
{
	for (; now_s() < s.deadline; pause_ms(2)) {
		Image now = button_look(s);
		if (!now.px.empty() && now != was)
			return now;
	}
	return Image();
}

bool Session::click_step(bool slide_off)
{
	const Image up = button_look(*this);
	pointer_to(click_x, click_y);
	button(1, true);
	const Image down = button_change(*this, up);
	if (down.px.empty()) {
		button(1, false);
		x.driver->hand_leaves();
		return false;
	}
	if (slide_off)
		pointer_to(off_x, off_y);
	else
		button(1, false);
	const bool shown = !button_change(*this, down).px.empty();
	if (slide_off)
		button(1, false);
	x.driver->hand_leaves();
	return shown;
}

bool Session::escape()
{
	pointer_to(window_w / 2, window_h / 2);
	tap_key(XK_Escape);
	return child.wait_exit(deadline) && child.exited_zero();
}

bool Session::close()
{
	x.driver->close(window);
	return child.wait_exit(deadline) && child.exited_zero();
}

void Session::focus()
{
	x.driver->focus(window);
}
