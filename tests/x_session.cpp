/*
 * Starts a private X server and a program, then watches and drives the program's windows from
 * outside. Xvfb opens the display connection that the window, capture and input functions take as
 * dpy; Child runs the program with its output sent to files in a temporary folder, which out() and
 * err() read back. The waiting functions poll with short pauses against deadlines taken from
 * now_s(). Input goes through XTEST, so a test normally finds the window, waits until it is
 * viewable, sends input and then captures the result.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Monotonic, so that setting the system clock can neither stretch nor cut short a deadline.
double now_s()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// For pauses below one second: the whole time goes into tv_nsec, which nanosleep rejects from 1e9
// up. 0.02 becomes 20000000.
static void pause_s(double s)
{
	const timespec ts = {0, static_cast<long>(s * 1e9)};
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
	// With the parent's copy of the write end closed, a server that exits early gives end of file
	// here, rather than a wait for the full 20 seconds.
	close(fds[1]);
	// Xvfb writes its display number once it accepts connections.
	std::string number;
	const double deadline = now_s() + 20;
	pollfd p = {fds[0], POLLIN, 0};
	// Polls in slices of 200 ms so that the deadline is checked even when nothing arrives.
	while (now_s() < deadline && poll(&p, 1, 200) >= 0) {
		if (!(p.revents & (POLLIN | POLLHUP)))
			continue;
		char c;
		// The number comes byte by byte up to a newline: "42\n" makes the display ":42".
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
	// The connection is closed while the server still lives, because Xlib by default ends the
	// whole process when a connection breaks.
	if (dpy)
		XCloseDisplay(dpy);
	if (pid > 0) {
		kill(pid, SIGTERM);
		const double deadline = now_s() + 5;
		// waitpid gives 0 while the server still runs; after 5 seconds SIGKILL follows, and the
		// blocking wait then reaps it.
		while (waitpid(pid, nullptr, WNOHANG) == 0) {
			if (now_s() > deadline) {
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
				break;
			}
			pause_s(0.01);
		}
	}
}

Child::Child(const std::string &program, const std::vector<std::string> &args,
	     const std::vector<std::string> &env)
{
	char tmpl[] = "/tmp/tonegrid-run-XXXXXX";
	if (!mkdtemp(tmpl))
		return;
	dir = tmpl;

	std::vector<std::string> vars;
	for (char **e = environ; *e; ++e)
		vars.emplace_back(*e);
	for (const std::string &change : env) {
		const std::string name = change.substr(0, change.find('='));
		// Comparing with the "=" included keeps TERM from matching TERMINFO=. After an erase k
		// stays put, since the next entry has moved into its place.
		for (size_t k = 0; k < vars.size();)
			if (vars[k].compare(0, name.size() + 1, name + "=") == 0)
				vars.erase(vars.begin() + static_cast<long>(k));
			else
				++k;
		if (change.find('=') != std::string::npos)
			vars.push_back(change);
	}
	// These pointers lead into the strings of vars and all, so neither vector may change between
	// here and execve.
	std::vector<char *> envp, argv;
	for (std::string &v : vars)
		envp.push_back(&v[0]);
	envp.push_back(nullptr);
	std::vector<std::string> all = {program};
	all.insert(all.end(), args.begin(), args.end());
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
		// execve does not search PATH, so program must be a path; if it fails, the child ends with
		// status 127.
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
}

// Checks at least once, even for zero seconds. Once ended is set, later calls return at once and
// never wait on the reaped pid again.
bool Child::wait_exit(double seconds)
{
	const double deadline = now_s() + seconds;
	while (!ended && pid > 0) {
		rusage ru;
		const int r = wait4(pid, &status, WNOHANG, &ru);
		if (r == pid) {
			ended = true;
			user_s =
				static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
			sys_s = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
			max_rss_kb = ru.ru_maxrss;
			break;
		}
		if (r < 0 && errno != EINTR)
			break;
		if (now_s() > deadline)
			break;
		pause_s(0.002);
	}
	return ended;
}

Child::~Child()
{
	// A pid that wait_exit has reaped may already belong to another process, so it must not be
	// killed here.
	if (pid > 0 && !ended) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	if (!dir.empty())
		std::system(("rm -rf '" + dir + "'").c_str());
}

static std::string slurp(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

std::string Child::out() const
{
	return slurp(dir + "/out");
}
std::string Child::err() const
{
	return slurp(dir + "/err");
}

// The rectangle must lie inside the image, as at() checks no bounds. In an image 10 wide, crop(2,
// 1, 3, 2) takes px 12 to 14 and 22 to 24.
Image Image::crop(int x, int y, int cw, int ch) const
{
	Image c;
	c.w = cw;
	c.h = ch;
	c.px.reserve(static_cast<size_t>(cw) * ch);
	for (int j = y; j < y + ch; j++)
		for (int i = x; i < x + cw; i++)
			c.px.push_back(at(i, j));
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

bool has_title(Display *dpy, Window win, const char *title)
{
	char *name = nullptr;
	const bool same = XFetchName(dpy, win, &name) && name && std::strcmp(name, title) == 0;
	if (name)
		XFree(name);
	return same;
}

Window find_window(Display *dpy, const char *title, double seconds)
{
	const double deadline = now_s() + seconds;
	do {
		Window root, parent, *kids = nullptr;
		unsigned n = 0;
		Window found = 0;
		// Looks at the root's direct children only, where a top-level window sits unless a window
		// manager has put a frame round it.
		if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
			for (unsigned k = 0; k < n && !found; k++)
				if (has_title(dpy, kids[k], title))
					found = kids[k];
			XFree(kids);
		}
		if (found)
			return found;
		pause_s(0.005);
	} while (now_s() < deadline);
	return 0;
}

bool wait_viewable(Display *dpy, Window win, double seconds)
{
	const double deadline = now_s() + seconds;
	do {
		XWindowAttributes a;
		if (XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable)
			return true;
		pause_s(0.005);
	} while (now_s() < deadline);
	return false;
}

// The window must be viewable, or XGetImage raises an X error. An image with no pixels means that
// the capture failed.
Image capture(Display *dpy, Window win)
{
	Image img;
	XWindowAttributes a;
	if (!XGetWindowAttributes(dpy, win, &a))
		return img;
	XImage *x = XGetImage(dpy, win, 0, 0, static_cast<unsigned>(a.width),
			      static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
	if (!x)
		return img;
	img.w = a.width;
	img.h = a.height;
	img.px.resize(static_cast<size_t>(img.w) * img.h);
	for (int y = 0; y < img.h; y++)
		for (int i = 0; i < img.w; i++)
			img.px[static_cast<size_t>(y) * img.w + i] =
				static_cast<std::uint32_t>(XGetPixel(x, i, y) & 0xffffff);
	XDestroyImage(x);
	return img;
}

Image wait_stable(Display *dpy, Window win, double seconds, const Image *unlike, double quiet)
{
	const double deadline = now_s() + seconds;
	Image last = capture(dpy, win);
	double since = now_s();
	while (now_s() < deadline) {
		pause_s(0.02);
		Image next = capture(dpy, win);
		// A failed capture, a change or a picture equal to unlike restarts the quiet time. Without
		// unlike, a window that has not yet reacted to a click would pass as settled.
		if (next.px.empty() || next != last || (unlike && next == *unlike)) {
			last = std::move(next);
			since = now_s();
		} else if (now_s() - since >= quiet) {
			return next;
		}
	}
	return Image();
}

void pointer_to(Display *dpy, Window win, int x, int y)
{
	int rx, ry;
	Window child;
	// XTEST moves the pointer in root coordinates: for a window at (100, 50), the point (10, 20)
	// becomes (110, 70).
	XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
	XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
	// Xlib buffers requests; without the flush the event could stay in this process while the
	// caller waits for its effect.
	XFlush(dpy);
}

void button(Display *dpy, int number, bool press)
{
	XTestFakeButtonEvent(dpy, static_cast<unsigned>(number), press, CurrentTime);
	XFlush(dpy);
}

// The pointer moves first, because a button event carries no position and lands wherever the
// pointer is.
void click(Display *dpy, Window win, int x, int y)
{
	pointer_to(dpy, win, x, y);
	button(dpy, 1, true);
	button(dpy, 1, false);
}

// Sends just the key that carries the keysym; one that needs Shift needs a separate key() call for
// Shift.
void key(Display *dpy, unsigned long keysym, bool press)
{
	XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), press, CurrentTime);
	XFlush(dpy);
}

void tap_key(Display *dpy, unsigned long keysym)
{
	key(dpy, keysym, true);
	key(dpy, keysym, false);
}

void send_delete_window(Display *dpy, Window win)
{
	XEvent e;
	std::memset(&e, 0, sizeof e);
	e.xclient.type = ClientMessage;
	e.xclient.window = win;
	e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the server sends the event to the client that created the window,
	// whatever events it has selected.
	XSendEvent(dpy, win, False, NoEventMask, &e);
	XFlush(dpy);
}

bool write_ppm(const Image &img, const std::string &path)
{
	std::ofstream f(path, std::ios::binary);
	f << "P6\n" << img.w << " " << img.h << "\n255\n";
	for (std::uint32_t p : img.px) {
		// Each cast keeps the low 8 bits, so 0x123456 is written as the bytes 12, 34, 56 in hex.
		const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
				     static_cast<char>(p)};
		f.write(rgb, 3);
	}
	return static_cast<bool>(f);
}
