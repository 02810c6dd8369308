// Writes the README pictures, each as a binary PPM: the window right after
// start-up and after one click on Step, from the program run on a private
// X server.
//   screenshots START.ppm AFTER.ppm COMMAND [ARGUMENT...]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "session.h"

static bool write_ppm(const Image &img, const char *path)
{
	std::ofstream f(path, std::ios::binary);
	f << "P6\n" << img.w << " " << img.h << "\n255\n";
	for (std::uint32_t p : img.px) {
		const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
				     static_cast<char>(p)};
		f.write(rgb, 3);
	}
	return !img.px.empty() && f;
}

int main(int argc, char **argv)
{
	if (argc < 4) {
		std::fprintf(stderr,
			     "usage: screenshots START.ppm AFTER.ppm COMMAND [ARGUMENT...]\n");
		return 2;
	}
	Server x;
	if (!x.up()) {
		std::fprintf(stderr, "screenshots: %s\n", x.why_down.c_str());
		return 1;
	}
	// Wine may take most of a minute to start on a busy machine.
	Session s(x, std::vector<std::string>(argv + 3, argv + argc), {}, 300);
	// Each picture once the window has settled: a click is seen as soon as
	// Step starts to redraw, before its label and focus box are drawn.
	if (!s.drawn() || !write_ppm(s.settled(), argv[1]) || !s.click_step() ||
	    !write_ppm(s.settled(), argv[2]) || !s.escape()) {
		std::fprintf(stderr, "screenshots: the session failed\n");
		return 1;
	}
	return 0;
}
