// Pictures of the screen, as the harness captures and compares them.
#ifndef IMAGE_H
#define IMAGE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Pixels as 0xRRGGBB values, row by row.
struct Image {
	int w = 0, h = 0;
	std::vector<std::uint32_t> px;
	// Both throw std::out_of_range outside the picture, as a picture that a
	// failed capture left empty has no pixels to judge.
	std::uint32_t at(int x, int y) const;
	bool operator==(const Image &o) const { return w == o.w && h == o.h && px == o.px; }
	bool operator!=(const Image &o) const { return !(*this == o); }
	Image crop(int x, int y, int cw, int ch) const;
};
void PrintTo(const Image &img, std::ostream *os); // for test failure messages

// A binary PPM (P6, maxval 255) as an image; empty if it is not one.
Image from_ppm(const std::string &ppm);

int luma(std::uint32_t p); // 0..255
// Pixels darker than mid-gray in the rectangle: printed text.
int dark_pixels(const Image &img, int x, int y, int w, int h);

#endif
