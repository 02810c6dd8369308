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
	const char *failure = nullptr;
	Image start;
	Image stepped;
	if (!s.wait_drawn())
		failure = "no complete window";
	else if (!s.wait_settled(start) || !write_ppm(start, argv[1]))
		failure = "the window did not settle at start-up";
	else if (!s.click_step())
		failure = "no click on Step was seen";
	else if (!s.wait_settled(stepped) || !write_ppm(stepped, argv[2]))
		failure = "the window did not settle after the click";
	else if (!s.escape())
		failure = "Escape did not end it with status 0";
	if (failure) {
		std::fprintf(stderr, "screenshots: %s, %.1f s after the start (%s)\n", failure,
			     now_s() - s.started,
			     s.child.ended    ? "the program had ended"
			     : s.mapped_s > 0 ? "its window was mapped"
					      : "no window was mapped");
		return 1;
	}
	return 0;
}
