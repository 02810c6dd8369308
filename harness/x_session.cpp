/*
 * Runs a program on a private X server, feeds it synthetic input and judges its answers by its
 * window's pixels and exit status. Xvfb owns the server process and the connection, and Child owns
 * the program and a scratch folder for its output. Session joins them: it notes the windows
 * already there, starts the program, and drawn() then finds the new window and keeps it in win.
 * The clicks, keys and close request go to win, so drawn() has to succeed first. Session's waits
 * share one deadline set at construction, so time spent in one is lost to the next.
 */
#include "x_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The monotonic clock keeps deadlines right when the wall clock is set.
double now_s()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

static void pause_ms(int ms)
{
	// The nanoseconds field must stay below one second, so ms must be under 1000.
	const timespec ts = {0, ms * 1000000L};
	nanosleep(&ts, nullptr);
}

Xvfb::Xvfb()
{
	int fds[2];
	if (pipe(fds) != 0)
		return;
	pid = fork();
	if (pid == 0) {
		close(fds[0]);
		const int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
		const std::string fd = std::to_string(fds[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
		       "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
		_exit(127);
	}
	// With the parent's write end closed, a server that dies early shows as end of file instead of
	// holding the loop until the deadline.
	close(fds[1]);
	// Xvfb writes its display number once it accepts connections.
	std::string number;
	const double deadline = now_s() + 20;
	pollfd p = {fds[0], POLLIN, 0};
	char c;
	// Polling in slices of 200 ms lets the deadline be checked while the server is silent. A
	// hang-up also sets revents, and read() then returns 0 and ends the loop.
	while (now_s() < deadline && poll(&p, 1, 200) >= 0)
		if (p.revents) {
			if (read(fds[0], &c, 1) != 1 || c == '\n')
				break;
			number += c;
		}
	close(fds[0]);
	if (number.empty())
		return;
	display = ":" + number;
	dpy = XOpenDisplay(display.c_str());
	if (!dpy)
		display.clear();
}

Xvfb::~Xvfb()
{
	if (dpy)
		XCloseDisplay(dpy);
	if (pid <= 0)
		return;
	// waitpid() returns 0 while the server still runs. After 5 s it is killed outright, and the
	// blocking wait reaps it so that no zombie stays.
	kill(pid, SIGTERM);
	const double deadline = now_s() + 5;
	while (waitpid(pid, nullptr, WNOHANG) == 0) {
		if (now_s() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			return;
		}
		pause_ms(10);
	}
}

// A non-empty TONEGRID_EMULATOR goes in front, so own("p", {"a"}) then gives the emulator, p, a.
std::vector<std::string> own(const std::string &program, std::vector<std::string> args)
{
	args.insert(args.begin(), program);
	const std::string emulator = TONEGRID_EMULATOR;
	if (!emulator.empty())
		args.insert(args.begin(), emulator);
	return args;
}

// The environment is built from nothing rather than inherited, apart from the sanitizer options,
// so the caller's settings don't change a run. HOME is the scratch folder, which the destructor
// removes.
Child::Child(const std::vector<std::string> &command, const std::vector<std::string> &env)
{
	char tmpl[] = "/tmp/tonegrid-run-XXXXXX";
	if (!mkdtemp(tmpl))
		return;
	dir = tmpl;

	std::vector<std::string> vars = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir};
	for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
		if (const char *value = std::getenv(name))
			vars.push_back(std::string(name) + "=" + value);
	for (const std::string &v : env) {
		// The name keeps its = sign, so "A=1" replaces "A=0" but leaves "AB=2" alone. Replaced
		// entries are blanked here and erased after the loop, and the last setting of a name wins.
		const std::string name = v.substr(0, v.find('=') + 1);
		for (std::string &was : vars)
			if (was.compare(0, name.size(), name) == 0)
				was = "";
		vars.push_back(v);
	}
	vars.erase(std::remove(vars.begin(), vars.end(), ""), vars.end());
	std::vector<std::string> all = command;
	// These pointers lead into the strings of vars and all, which must not change until execve()
	// has run. Building them before the fork leaves the new process only system calls to make.
	std::vector<char *> envp, argv;
	for (std::string &v : vars)
		envp.push_back(&v[0]);
	envp.push_back(nullptr);
	for (std::string &a : all)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);

	const std::string out_path = dir + "/out", err_path = dir + "/err";
	pid = fork();
	if (pid == 0) {
		const int in = open("/dev/null", O_RDONLY);
		const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(in, 0);
		dup2(out, 1);
		dup2(err, 2);
		// execve() does not search PATH, so the command's first word must be a path. A failed
		// start shows as exit status 127.
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
}

// Polls at least once, even when the deadline has already passed. After the program is reaped,
// ended stops further calls on a pid that the system may reuse.
bool Child::wait_exit(double deadline)
{
	while (!ended && pid > 0) {
		rusage ru;
		const int r = wait4(pid, &status, WNOHANG, &ru);
		if (r == pid) {
			ended = true;
			user_s =
				static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
			sys_s = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
			max_rss_kb = ru.ru_maxrss;
		} else if ((r < 0 && errno != EINTR) || now_s() > deadline) {
			break;
		} else {
			pause_ms(2);
		}
	}
	return ended;
}

bool Child::exited_zero() const
{
	return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program is killed and reaped before its folder goes, so it can't write there meanwhile. The
// error_code form keeps a failed removal from throwing out of the destructor.
Child::~Child()
{
	if (pid > 0 && !ended) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	if (!dir.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(dir, ignored);
	}
}

static std::string slurp(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

// This can be read while the program runs and gives what has reached the file so far.
std::string Child::out() const
{
	return slurp(dir + "/out");
}
std::string Child::err() const
{
	return slurp(dir + "/err");
}

// Row j of the cut starts at j * w + x: with w = 100 and x = 5, row 2 starts at 205. The rectangle
// must lie inside the picture.
Image Image::crop(int x, int y, int cw, int ch) const
{
	Image c;
	c.w = cw;
	c.h = ch;
	c.px.reserve(static_cast<size_t>(cw) * ch);
	for (int j = y; j < y + ch; j++)
		c.px.insert(c.px.end(), px.begin() + j * w + x, px.begin() + j * w + x + cw);
	return c;
}

void PrintTo(const Image &img, std::ostream *os)
{
	*os << img.w << "x" << img.h << " image";
	if (!img.px.empty()) {
		char first[16];
		std::snprintf(first, sizeof first, "%06x", img.px[0]);
		*os << ", first pixel #" << first;
	}
}

int luma(std::uint32_t p)
{
	return static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
}

// The limit is exclusive: 0x636363 has luma 99 and counts, 0x646464 has 100 and does not.
int dark_pixels(const Image &img, int x, int y, int w, int h)
{
	int n = 0;
	for (int j = y; j < y + h; j++)
		for (int i = x; i < x + w; i++)
			n += luma(img.at(i, j)) < 100;
	return n;
}

// Gives an empty image when XGetImage returns none. The mask drops bits above the 24 of colour, so
// they can't make equal colours compare as different.
Image capture(Display *dpy, Window win, int x, int y, int w, int h)
{
	Image img;
	XImage *xi = XGetImage(dpy, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
			       AllPlanes, ZPixmap);
	if (!xi)
		return img;
	img.w = w;
	img.h = h;
	img.px.resize(static_cast<size_t>(w) * h);
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
			img.px[static_cast<size_t>(j) * w + i] =
				static_cast<std::uint32_t>(XGetPixel(xi, i, j) & 0xffffff);
	XDestroyImage(xi);
	return img;
}

Image capture(Display *dpy, Window win)
{
	XWindowAttributes a;
	if (!win || !XGetWindowAttributes(dpy, win, &a))
		return Image();
	return capture(dpy, win, 0, 0, a.width, a.height);
}

// XTest moves the pointer in root coordinates, hence the translation. The flush sends the request
// now, as no reply is awaited that would push it out.
void pointer_to(Display *dpy, Window win, int x, int y)
{
	int rx, ry;
	Window child;
	XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
	XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
	XFlush(dpy);
}

void button(Display *dpy, int number, bool press)
{
	XTestFakeButtonEvent(dpy, static_cast<unsigned>(number), press, CurrentTime);
	XFlush(dpy);
}

// No modifier is pressed, so the keysym should be one that its key types unshifted.
void tap_key(Display *dpy, unsigned long keysym)
{
	const unsigned code = XKeysymToKeycode(dpy, keysym);
	XTestFakeKeyEvent(dpy, code, True, CurrentTime);
	XTestFakeKeyEvent(dpy, code, False, CurrentTime);
	XFlush(dpy);
}

// Only direct children of the root are listed, so a window that a window manager had put into a
// frame would not appear.
static std::vector<Window> top_levels(Display *dpy)
{
	Window root, parent, *kids = nullptr;
	unsigned n = 0;
	if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
		return {};
	std::vector<Window> all(kids, kids + n);
	XFree(kids);
	return all;
}

// A top-level window with this title that is not among earlier, or 0.
static Window new_window(Display *dpy, const char *title, const std::vector<Window> &earlier)
{
	for (Window w : top_levels(dpy)) {
		if (std::find(earlier.begin(), earlier.end(), w) != earlier.end())
			continue;
		char *name = nullptr;
		const bool same =
			XFetchName(dpy, w, &name) && name && std::strcmp(name, title) == 0;
		if (name)
			XFree(name);
		if (same)
			return w;
	}
	return 0;
}

// The list of earlier windows must be taken before the program starts, or its own window could
// count as old. Members are initialised in the order the class declares them, so that order
// matters. The caller's env follows DISPLAY and can therefore override it.
Session::Session(Xvfb &x, const std::vector<std::string> &command,
		 const std::vector<std::string> &env, double seconds)
    : x(x), started(now_s()), deadline(started + seconds), earlier(top_levels(x.dpy)),
      child(command, [&] {
	      std::vector<std::string> all = {"DISPLAY=" + x.display};
	      all.insert(all.end(), env.begin(), env.end());
	      return all;
      }())
{
}

// The Step button's pixels.
static Image button_look(const Session &s)
{
	return capture(s.x.dpy, s.win, button_x, button_y, button_w, button_h);
}

// Each pass takes one step: find the window, see it mapped, then look at its pixels. A zero win or
// mapped_s means that step is still to come.
bool Session::drawn(const char *title)
{
	for (; now_s() < deadline; pause_ms(2)) {
		if (!win) {
			win = new_window(x.dpy, title, earlier);
			continue;
		}
		if (!mapped_s) {
			// Asking for the pixels of an unmapped window is a protocol error, so the button is
			// not looked at before the window is viewable.
			XWindowAttributes a;
			if (XGetWindowAttributes(x.dpy, win, &a) && a.map_state == IsViewable)
				mapped_s = now_s() - started;
			continue;
		}
		// The label's dark text on a face of one light gray, which neither
		// the unpainted window nor the server's root pattern shows.
		const Image b = button_look(*this);
		if (b.px.empty())
			continue;
		bool face = true;
		// Columns 5 to 99 of the middle row must match column 4. A face of 0xc0c0c0 has luma 192
		// and passes, while white (255) and black (0) fail.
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
		if (now != was)
			return now;
	}
	return Image();
}

// Each look is compared with the one before: the press must change the button from up, then the
// release or the slide must change it from down.
bool Session::click_step(bool slide_off)
{
	const Image up = button_look(*this);
	pointer_to(x.dpy, win, button_cx, button_cy);
	button(x.dpy, 1, true);
	const Image down = button_change(*this, up);
	if (down.px.empty())
		return false;
	if (slide_off)
		pointer_to(x.dpy, win, button_cx, button_y - 100);
	else
		button(x.dpy, 1, false);
	const bool shown = !button_change(*this, down).px.empty();
	// After a slide the mouse button is still held and is let go only here, away from Step.
	if (slide_off)
		button(x.dpy, 1, false);
	return shown;
}

// The pointer goes into the window first, as an X server whose focus is left at PointerRoot sends
// keys to the window under the pointer.
bool Session::escape()
{
	pointer_to(x.dpy, win, window_w / 2, window_h / 2);
	tap_key(x.dpy, XK_Escape);
	return child.wait_exit(deadline) && child.exited_zero();
}

// Sends the message a window manager sends for its close button, so the program ends by its own
// path and its exit status means something.
bool Session::close()
{
	XEvent e;
	std::memset(&e, 0, sizeof e);
	e.xclient.type = ClientMessage;
	e.xclient.window = win;
	e.xclient.message_type = XInternAtom(x.dpy, "WM_PROTOCOLS", False);
	// Format 32 data is passed to Xlib as longs, even where a long has 64 bits.
	e.xclient.format = 32;
	e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.dpy, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	XSendEvent(x.dpy, win, False, NoEventMask, &e);
	XFlush(x.dpy);
	return child.wait_exit(deadline) && child.exited_zero();
}
