// The X11 driver: a private Xvfb, input through XTest, pictures through
// XGetImage, and the root window's children as the window list.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

	// The root window's children; Xlib's requests to a local server take
	// no time worth bounding.
	std::vector<TopLevel> top_levels(double) const override
	{
		std::vector<TopLevel> all;
		Window root = 0;
		Window parent = 0;
		Window *kids = nullptr;
		unsigned n = 0;
		if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
			return all;
		for (unsigned k = 0; k < n; k++) {
			TopLevel t;
			XWindowAttributes a;
			if (!XGetWindowAttributes(dpy, kids[k], &a))
				continue; // gone since the query
			t.place = {kids[k], a.x, a.y, a.width, a.height, false};
			t.viewable = a.map_state == IsViewable;
			char *name = nullptr;
			if (XFetchName(dpy, kids[k], &name) != 0 && name != nullptr)
				t.title = name;
			if (name)
				XFree(name);
			all.push_back(t);
		}
		XFree(kids);
		return all;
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

	unsigned key_for(unsigned long keysym) const override
	{
		const KeyCode code = XKeysymToKeycode(dpy, keysym);
		return code != 0 && XkbKeycodeToKeysym(dpy, code, 0, 0) == keysym ? code : 0;
	}

	void key(unsigned code, bool press) override
	{
		XTestFakeKeyEvent(dpy, code, press ? True : False, CurrentTime);
		XFlush(dpy);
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
