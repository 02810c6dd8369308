#include "session.h"

#include <X11/keysym.h>

const char *name_of(Backend backend)
{
	return backend == Backend::x11 ? "X11" : "Wayland";
}

Server::Server(Backend backend)
    : backend(backend),
      driver(backend == Backend::x11 ? start_x11(why_down) : start_wayland(why_down))
{
}

Session::Session(Server &x, const std::vector<std::string> &command,
		 const std::vector<std::string> &env, double seconds)
    : x(x), started(now_s()), deadline(started + seconds), earlier(x.driver->windows()),
      child(command, [&] {
	      std::vector<std::string> all = x.env();
	      all.insert(all.end(), env.begin(), env.end());
	      return all;
      }())
{
}

Image Session::look(int lx, int ly, int cw, int ch) const
{
	return window.id ? x.driver->capture(window, lx, ly, cw, ch) : Image();
}

void Session::pointer_to(int px, int py)
{
	x.driver->pointer_to(window, px, py);
}

void Session::button(int number, bool press)
{
	x.driver->button(number, press);
}

bool Session::tap_key(unsigned long keysym)
{
	return x.driver->tap_key(keysym);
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
static Image button_look(const Session &s)
{
	return s.look(button_x, button_y, click_x - 40 - button_x, button_h);
}

bool Session::drawn(const char *title)
{
	for (; now_s() < deadline; pause_ms(2)) {
		if (!mapped_s && x.driver->find(title, earlier, window))
			mapped_s = now_s() - started;
		if (!mapped_s)
			continue;
		// The label's dark text on a face of one light gray, which neither
		// the unpainted window nor the server's background shows.
		const Image b = button_look(*this);
		if (b.px.empty())
			continue;
		bool face = true;
		for (int i = 5; i < 100; i++)
			face = face && b.at(i, button_h / 2) == b.at(4, button_h / 2);
		const int l = luma(b.at(4, button_h / 2));
		if (face && l > 150 && l < 250 &&
		    dark_pixels(b, button_w / 2 - 30, 2, 60, button_h - 4) > 0) {
			drawn_s = now_s() - started;
			return true;
		}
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
	if (down.px.empty())
		return false;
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
