// A small PNG reader for the tests that look at a rendered picture: 8-bit RGB
// or RGBA, not interlaced, which is what a browser's screenshot is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngimage {

struct Pixel {
    std::uint8_t r, g, b;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels; // row by row

    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes the PNG file `bytes`; false, with `error` set, for anything it
// cannot read (a broken file or a form other than the above).
bool decode(const std::string &bytes, Image &image, std::string &error);

} // namespace pngimage
