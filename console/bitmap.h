// The pixels of a graphics screen: one colour index per pixel, row by row from the top.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

struct Bitmap {
  int width = 0;
  int height = 0;
  int colors = 2;  // how many colour indices the mode has (2, 4, 16 or 256)
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int width, int height, int colors)
      : width(width), height(height), colors(colors),
        pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  // Pixels off the bitmap are clipped.
  void Set(int x, int y, std::uint8_t color) {
    if (Contains(x, y)) {
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(color % colors);
    }
  }
};

}  // namespace pc
