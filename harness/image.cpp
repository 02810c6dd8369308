/*
 * Checks, cuts and measures pictures held as one flat array of 0xRRGGBB values, row after row, and
 * reads them from PPM text. The functions that take coordinates share one bounds check, which
 * throws before the array is touched.
 */
#include "image.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

// A rectangle may touch the far edges: in a picture 10 wide, x = 8 with w = 2 passes and w = 3
// throws. An empty rectangle passes too.
static void check_inside(const Image &img, int x, int y, int w, int h)
{
	if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > img.w || y + h > img.h)
		throw std::out_of_range("pixels " + std::to_string(w) + "x" + std::to_string(h) +
					"+" + std::to_string(x) + "+" + std::to_string(y) +
					" outside a " + std::to_string(img.w) + "x" +
					std::to_string(img.h) + " picture");
}

std::uint32_t Image::at(int x, int y) const
{
	check_inside(*this, x, y, 1, 1);
	return px[static_cast<size_t>(y) * w + x];
}

Image Image::crop(int x, int y, int cw, int ch) const
{
	check_inside(*this, x, y, cw, ch);
	Image c;
	c.w = cw;
	c.h = ch;
	c.px.reserve(static_cast<size_t>(cw) * ch);
	for (int j = y; j < y + ch; j++)
		c.px.insert(c.px.end(), px.begin() + static_cast<long>(j) * w + x,
			    px.begin() + static_cast<long>(j) * w + x + cw);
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

Image from_ppm(const std::string &ppm)
{
	Image img;
	std::istringstream in(ppm);
	std::string magic;
	int w = 0;
	int h = 0;
	int max = 0;
	in >> magic >> w >> h >> max;
	// Only one whitespace byte may be skipped here, as the next could already be a pixel.
	in.get();
	const size_t n = static_cast<size_t>(w) * h;
	// The pixel bytes must fit exactly: a 2x1 picture needs 6 after the header, and one more or
	// fewer gives an empty image.
	if (magic != "P6" || w <= 0 || h <= 0 || max != 255 ||
	    ppm.size() - static_cast<size_t>(in.tellg()) != 3 * n)
		return img;
	img.w = w;
	img.h = h;
	img.px.resize(n);
	const auto *p = reinterpret_cast<const unsigned char *>(ppm.data()) + in.tellg();
	for (size_t k = 0; k < n; k++, p += 3)
		img.px[k] = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
	return img;
}

int luma(std::uint32_t p)
{
	// A plain mean of the channels: pure red gives 255 / 3 = 85, which dark_pixels counts as dark.
	return static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3;
}

int dark_pixels(const Image &img, int x, int y, int w, int h)
{
	check_inside(img, x, y, w, h);
	int n = 0;
	for (int j = y; j < y + h; j++)
		for (int i = x; i < x + w; i++)
			n += luma(img.at(i, j)) < 100 ? 1 : 0;
	return n;
}
