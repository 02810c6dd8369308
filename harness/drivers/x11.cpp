// The X11 driver: a private Xvfb, input through XTest, pictures through
// XGetImage, and the root window's children as the window list.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>

#include "child.h"
#include "driver.h"

namespace {

struct X11 : Driver {
	Child server;
	std::string display; // ":N"
	Display *dpy = nullptr;

	X11()
	    : server({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "2560x1600x24",
		      "-nolisten", "tcp", "-noreset"},
		     {})
	{
	}
	~X11() override
	{
		if (dpy)
			XCloseDisplay(dpy);
		server.stop(5);
	}

	// Xvfb writes its display number once it accepts connections.
	std::string start()
	{
		for (const double deadline = now_s() + 20; now_s() < deadline; pause_ms(5)) {
			const std::string out = server.out();
			if (!out.empty() && out.back() == '\n') {
				display = ":" + out.substr(0, out.size() - 1);
				break;
			}
			if (server.wait_exit(now_s()))
				break;
		}
		if (display.empty())
			return "Xvfb did not start";
		// A window may go between two requests about it (wine makes and
		// destroys some of its own): the request fails, and the session
		// goes on, where Xlib's default handler would end the process.
		XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
		dpy = XOpenDisplay(display.c_str());
		return dpy ? "" : "cannot open " + display;
	}

	std::vector<std::string> env() const override
	{
		return {"FLTK_BACKEND=x11", "DISPLAY=" + display};
	}

	std::vector<WindowId> windows() const override
	{
		std::vector<WindowId> all;
		Window root = 0;
		Window parent = 0;
		Window *kids = nullptr;
		unsigned n = 0;
		if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
			return all;
		all.assign(kids, kids + n);
		XFree(kids);
		return all;
	}

	// Xlib's requests to a local server take no time worth bounding.
	bool find(const char *title, const std::vector<WindowId> &earlier, Place &found,
		  double) const override
	{
		for (Window w : windows()) {
			if (std::find(earlier.begin(), earlier.end(), w) != earlier.end())
				continue;
			char *name = nullptr;
			const bool same = XFetchName(dpy, w, &name) != 0 && name != nullptr &&
					  std::strcmp(name, title) == 0;
			if (name)
				XFree(name);
			XWindowAttributes a;
			if (same && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) {
				found = {w, a.x, a.y, a.width, a.height, false};
				return true;
			}
		}
		return false;
	}

	std::vector<std::string> window_class(const Place &win) const override
	{
		XClassHint hint;
		if (!XGetClassHint(dpy, win.id, &hint))
			return {};
		std::vector<std::string> names = {hint.res_name ? hint.res_name : "",
						  hint.res_class ? hint.res_class : ""};
		XFree(hint.res_name);
		XFree(hint.res_class);
		return names;
	}

	Image capture(const Place &win, int x, int y, int w, int h, double) const override
	{
		Image img;
		XImage *xi = XGetImage(dpy, win.id, x, y, static_cast<unsigned>(w),
				       static_cast<unsigned>(h), AllPlanes, ZPixmap);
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

	void pointer_to(const Place &win, int x, int y) override
	{
		int rx = 0;
		int ry = 0;
		Window child;
		XTranslateCoordinates(dpy, win.id, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
		XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
		XFlush(dpy);
	}

	void button(int number, bool press) override
	{
		XTestFakeButtonEvent(dpy, static_cast<unsigned>(number), press ? True : False,
				     CurrentTime);
		XFlush(dpy);
	}

	bool tap_keys(const std::vector<unsigned long> &keysyms) override
	{
		std::vector<unsigned> codes;
		codes.reserve(keysyms.size());
		for (unsigned long keysym : keysyms)
			codes.push_back(XKeysymToKeycode(dpy, keysym));
		if (std::count(codes.begin(), codes.end(), 0u) > 0)
			return false;
		for (unsigned code : codes)
			XTestFakeKeyEvent(dpy, code, True, CurrentTime);
		for (auto code = codes.rbegin(); code != codes.rend(); ++code)
			XTestFakeKeyEvent(dpy, *code, False, CurrentTime);
		XFlush(dpy);
		return true;
	}

	// Xvfb draws no cursor into the window's pixels.
	void hand_leaves() override {}

	void sync() override { XSync(dpy, False); }

	void focus(const Place &win) override
	{
		XSetInputFocus(dpy, win.id, RevertToParent, CurrentTime);
		XFlush(dpy);
	}

	void close(const Place &win) override
	{
		XEvent e;
		std::memset(&e, 0, sizeof e);
		e.xclient.type = ClientMessage;
		e.xclient.window = win.id;
		e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
		e.xclient.format = 32;
		e.xclient.data.l[0] =
			static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
		e.xclient.data.l[1] = CurrentTime;
		XSendEvent(dpy, win.id, False, NoEventMask, &e);
		XFlush(dpy);
	}
};

} // namespace

std::unique_ptr<Driver> start_x11(std::string &why)
{
	auto x = std::make_unique<X11>();
	why = x->start();
	if (!why.empty())
		return nullptr;
	return x;
}
