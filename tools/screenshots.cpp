// Writes the README pictures: the window right after start-up and after one
// click on Step, each as a binary PPM, from the program run on a private
// X server.
//   screenshots TONEGRID START.ppm AFTER.ppm
#include <X11/keysym.h>

#include <cstdio>

#include "x_session.h"

int main(int argc, char **argv)
{
	if (argc != 4) {
		std::fprintf(stderr, "usage: screenshots TONEGRID START.ppm AFTER.ppm\n");
		return 2;
	}
	Xvfb x;
	if (x.display.empty()) {
		std::fprintf(stderr, "screenshots: Xvfb did not start\n");
		return 1;
	}
	Child app(argv[1], {}, {"DISPLAY=" + x.display});
	const Window win = find_window(x.dpy, "Tonegrid", 10);
	if (!win || !wait_viewable(x.dpy, win, 10)) {
		std::fprintf(stderr, "screenshots: no window\n");
		return 1;
	}
	const Image start = wait_stable(x.dpy, win, 10);
	click(x.dpy, win, 600, 609);
	const Image after = wait_stable(x.dpy, win, 10, &start);
	if (start.px.empty() || after.px.empty() || !write_ppm(start, argv[2]) ||
	    !write_ppm(after, argv[3])) {
		std::fprintf(stderr, "screenshots: capture failed\n");
		return 1;
	}
	pointer_to(x.dpy, win, 600, 300);
	tap_key(x.dpy, XK_Escape);
	return app.wait_exit(5) ? 0 : 1;
}
