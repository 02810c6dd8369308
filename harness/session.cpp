#include "session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// A wait that gave up says which on the harness's stderr, which the test's
// output shows beside the failure its caller reports, and, where the
// program has ended, how and the end of what it said; false.
static bool gave_up(const Session &s, const char *why)
{
	std::fprintf(stderr, "session: %s (%.1f s after the start, waits of %g s)\n", why,
		     now_s() - s.started, s.wait_s);
	const std::string how = s.child.how_ended();
	if (how.empty())
		return false;
	const std::string tail = s.child.err_tail();
	std::fprintf(stderr, "session: the program %s; %s\n%s", how.c_str(),
		     tail.empty() ? "its stderr is empty" : "its stderr ends:", tail.c_str());
	if (!tail.empty() && tail.back() != '\n')
		std::fputc('\n', stderr);
	return false;
}

static std::vector<WindowId> ids_of(const std::vector<TopLevel> &all)
{
	std::vector<WindowId> ids;
	ids.reserve(all.size());
	for (const TopLevel &t : all)
		ids.push_back(t.place.id);
	return ids;
}

// A viewable top-level window titled title that was not there before the
// program started.
static bool find(const Session &s, const std::string &title, double end, Place &found)
{
	for (const TopLevel &t : s.x.driver->top_levels(end))
		if (t.viewable && t.title == title &&
		    std::find(s.earlier.begin(), s.earlier.end(), t.place.id) == s.earlier.end()) {
			found = t.place;
			return true;
		}
	return false;
}

Server::Server(Backend backend, double output_scale)
    : backend(backend), driver(start(backend, output_scale, why_down))
{
}

Server::Server(std::unique_ptr<Driver> driver) : backend(Backend::x11), driver(std::move(driver)) {}

Session::Session(Server &x, const std::vector<std::string> &command,
		 const std::vector<std::string> &env, double wait_s)
    : x(x), wait_s(wait_s), started(now_s()),
      earlier(x.up() ? ids_of(x.driver->top_levels(until())) : std::vector<WindowId>{}),
      child(command, [&] {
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

// A rectangle of the window, at window coordinates, taken by end.
static Image look_by(const Session &s, int lx, int ly, int cw, int ch, double end)
{
	if (!s.window.id)
		return Image();
	const int dx = driver_at(s, lx);
	const int dy = driver_at(s, ly);
	return s.x.driver->capture(s.window, dx, dy, driver_at(s, lx + cw) - dx,
				   driver_at(s, ly + ch) - dy, end);
}

Image Session::look(int lx, int ly, int cw, int ch) const
{
	return look_by(*this, lx, ly, cw, ch, until());
}

bool Session::wait_settled(Image &img) const
{
	const double end = until();
	const auto whole = [&] { return look_by(*this, 0, 0, window_w, window_h, end); };
	for (Image was = whole(); now_s() < end;) {
		pause_ms(50);
		Image now = whole();
		if (!now.px.empty() && now == was) {
			img = now;
			return true;
		}
		was = now;
	}
	img = Image();
	return gave_up(*this, "wait_settled: the window never held still");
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
	return tap_keys({keysym});
}

bool Session::tap_keys(const std::vector<unsigned long> &keysyms)
{
	std::vector<unsigned> codes;
	codes.reserve(keysyms.size());
	for (unsigned long keysym : keysyms) {
		codes.push_back(x.driver->key_for(keysym));
		if (codes.back() == 0)
			return false;
	}
	for (unsigned code : codes)
		x.driver->key(code, true);
	for (auto code = codes.rbegin(); code != codes.rend(); ++code)
		x.driver->key(*code, false);
	return true;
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
static Image button_look(const Session &s, double end)
{
	return look_by(s, button_x, button_y, looked_w, button_h, end);
}

// Whether the Step button, the last child drawn, shows its label: dark
// text on a face of one light gray, which neither the unpainted window nor
// the server's background shows.  px turns the button's coordinates into
// the picture's pixels.
static bool button_drawn(const Session &s, double end)
{
	const Image b = button_look(s, end);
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

bool Session::wait_drawn(const char *title)
{
	titled = title;
	const double end = until();
	// A program that has ended draws nothing more.
	for (; x.up() && !child.wait_exit(0) && now_s() < end; pause_ms(2)) {
		if (mapped_s > 0 && button_drawn(*this, end)) {
			drawn_s = now_s() - started;
			return true;
		}
		// Found again while it is not drawn, so that a window moved or
		// resized after it was mapped is judged where it is now.
		if (find(*this, title, end, window)) {
			if (mapped_s == 0)
				mapped_s = now_s() - started;
			unit = static_cast<double>(window.w) / window_w;
		}
	}
	return gave_up(*this, child.ended ? "wait_drawn: the program ended"
					  : "wait_drawn: no complete window");
}

bool Session::wait_rescaled(double scale)
{
	const long w = std::lround(window_w * scale);
	const long h = std::lround(window_h * scale);
	for (const double end = until(); now_s() < end; pause_ms(2)) {
		Place now;
		if (!find(*this, titled, end, now) || now.w != w || now.h != h)
			continue;
		window = now;
		unit = static_cast<double>(window.w) / window_w;
		if (button_drawn(*this, end))
			return true;
	}
	return gave_up(*this, "wait_rescaled: the window never took the new size");
}

// The frame that a picture of Step shows: raised (a light top edge and a
// dark bottom one, as the toolkit draws a button at rest), sunken (the
// reverse, as it draws one held down), or neither (no picture, or one of
// something else).  Judged over a stretch left of the label, where the
// top and bottom rows are the frame's outer edges at any scale.
enum class Frame { raised, sunken, neither };
static Frame frame_of(const Image &b)
{
	if (b.w < 40 || b.h < 4)
		return Frame::neither;
	int top = 0;
	int bottom = 0;
	int n = 0;
	for (int i = b.w / 40; i < b.w / 4; i++, n++) {
		top += luma(b.at(i, 0));
		bottom += luma(b.at(i, b.h - 1));
	}
	const int d = (top - bottom) / n;
	return d > 40 ? Frame::raised : d < -40 ? Frame::sunken : Frame::neither;
}

static bool wait_step(const Session &s, Frame frame, double seconds = 0)
{
	const double end = seconds > 0 ? now_s() + seconds : s.until();
	for (; now_s() < end; pause_ms(2))
		if (frame_of(button_look(s, end)) == frame)
			return true;
	return gave_up(s, frame == Frame::sunken ? "wait_step_sunken: Step never showed sunken"
						 : "wait_step_raised: Step never showed raised");
}

bool Session::wait_step_sunken(double seconds) const
{
	return wait_step(*this, Frame::sunken, seconds);
}

bool Session::wait_step_raised() const
{
	return wait_step(*this, Frame::raised);
}

bool Session::click_step(bool slide_off)
{
	if (!wait_step_raised())
		return false;
	pointer_to(click_x, click_y);
	button(1, true);
	const bool pressed = wait_step_sunken();
	if (pressed && slide_off)
		pointer_to(off_x, off_y);
	else if (pressed)
		button(1, false);
	const bool shown = pressed && wait_step_raised();
	if (!pressed || slide_off)
		button(1, false);
	x.driver->hand_leaves();
	return shown;
}

bool Session::escape()
{
	pointer_to(window_w / 2, window_h / 2);
	if (!tap_key(XK_Escape))
		return gave_up(*this, "escape: no key types Escape");
	if (!child.wait_exit(until()))
		return gave_up(*this, "escape: the program did not end");
	return child.exited_zero() || gave_up(*this, "escape: the program did not exit 0");
}

bool Session::close()
{
	x.driver->close(window);
	if (!child.wait_exit(until()))
		return gave_up(*this, "close: the program did not end");
	return child.exited_zero() || gave_up(*this, "close: the program did not exit 0");
}

void Session::focus()
{
	x.driver->focus(window);
}
