// A private X server, a program run on it, and real input through XTEST:
// what the end-to-end tests, the screenshot tool and the benchmark share.
#ifndef X_SESSION_H
#define X_SESSION_H

#include <X11/Xlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A private Xvfb on a free display; killed when this goes out of scope.
struct Xvfb {
	Xvfb();
	~Xvfb();
	Xvfb(const Xvfb &) = delete;
	Xvfb &operator=(const Xvfb &) = delete;

	int pid = -1;
	std::string display; // ":N", empty when the server did not start
	Display *dpy = nullptr;
};

// A program started with its output captured; killed and reaped when this
// goes out of scope if it has not ended by then.
struct Child {
	// env entries "NAME=value" are added; "NAME" alone removes NAME.
	Child(const std::string &program, const std::vector<std::string> &args,
	      const std::vector<std::string> &env);
	~Child();
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	// Waits up to seconds for the end; true when it ended.
	bool wait_exit(double seconds);
	std::string out() const; // what it wrote to stdout
	std::string err() const; // what it wrote to stderr

	int pid = -1;
	int status = 0; // wait status once ended
	bool ended = false;
	double user_s = 0, sys_s = 0; // CPU time, once ended
	long max_rss_kb = 0;          // peak resident set, once ended
	std::string dir;              // folder of the captured output
};

// A window's contents as 0xRRGGBB values, row by row.
struct Image {
	int w = 0, h = 0;
	std::vector<std::uint32_t> px;
	std::uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
	bool operator==(const Image &o) const { return w == o.w && h == o.h && px == o.px; }
	bool operator!=(const Image &o) const { return !(*this == o); }
	// The sub-image at (x, y) of size w x h.
	Image crop(int x, int y, int cw, int ch) const;
};

// Short description for test failure messages.
void PrintTo(const Image &img, std::ostream *os);

double now_s(); // monotonic clock in seconds

// Whether the window's WM_NAME is title.
bool has_title(Display *dpy, Window win, const char *title);
// The top-level window with this title, waited for up to seconds; 0 if none.
Window find_window(Display *dpy, const char *title, double seconds);
// Waits until the window is viewable.
bool wait_viewable(Display *dpy, Window win, double seconds);
Image capture(Display *dpy, Window win);
// Captures until the window has stayed the same for quiet seconds and
// differs from unlike (when given); returns that image, or an empty one
// when seconds pass first.
Image wait_stable(Display *dpy, Window win, double seconds, const Image *unlike = nullptr,
		  double quiet = 0.15);

// Real input, at window coordinates.
void pointer_to(Display *dpy, Window win, int x, int y);
void button(Display *dpy, int number, bool press);
void click(Display *dpy, Window win, int x, int y);
void key(Display *dpy, unsigned long keysym, bool press);
void tap_key(Display *dpy, unsigned long keysym);
// What a window manager's close button sends.
void send_delete_window(Display *dpy, Window win);

// Writes the image as a binary PPM; true on success.
bool write_ppm(const Image &img, const std::string &path);

#endif
