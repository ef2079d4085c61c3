// Filling an area up to a border colour.
#include "console/painter/graphics_painter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc {

PaintStatus GraphicsPainter::FloodFill(int x, int y, int fill_color, int border_color) {
  if (!ColorNumber(fill_color) || !ColorNumber(border_color)) return PaintStatus::BadArgument;
  const int fill = Nearest(fill_color);
  const int border = Nearest(border_color);
  Fill(x, y, fill, border);
  macro_.color = fill;
  x_ = x;
  y_ = y;
  return PaintStatus::Ok;
}

// A 4-way scan-line fill of the area of pixels not in the border colour around the
// start. Each span is painted once, from border to border: the spans painted are whole
// runs between border pixels, so a span's ends are found by searching the row for the
// border colour (memchr), and a run in the row above or below is either painted
// whole or not at all, which one bit of it tells. A bit per pixel records what has been
// painted, so that pixels that already have the fill colour (or get the border colour)
// neither stop the fill nor make it go round in circles.
void GraphicsPainter::Fill(int x, int y, int fill, int border) {
  if (!bitmap_.Contains(x, y)) return;
  const int width = bitmap_.width;
  const int height = bitmap_.height;
  std::uint8_t* pixels = bitmap_.pixels.data();
  const std::uint8_t border_byte = static_cast<std::uint8_t>(border);
  const std::uint8_t fill_byte = static_cast<std::uint8_t>(fill);
  const auto row_of = [pixels, width](int py) {
    return pixels + static_cast<std::size_t>(py) * static_cast<std::size_t>(width);
  };
  if (row_of(y)[x] == border_byte) return;

  const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
  std::vector<std::uint64_t> painted(words * static_cast<std::size_t>(height), 0);
  const auto bits_of = [&painted, words](int py) { return painted.data() + static_cast<std::size_t>(py) * words; };
  const auto is_painted = [&bits_of](int px, int py) {
    return (bits_of(py)[static_cast<std::size_t>(px) / 64] >> (px % 64)) & 1;
  };
  const auto mark = [&bits_of](int py, int from, int to) {  // from and to included
    std::uint64_t* bits = bits_of(py);
    const int first = from / 64;
    const int last = to / 64;
    for (int w = first; w <= last; ++w) {
      std::uint64_t m = ~std::uint64_t{0};
      if (w == first) m &= ~std::uint64_t{0} << (from % 64);
      if (w == last) m &= ~std::uint64_t{0} >> (63 - to % 64);
      bits[w] |= m;
    }
  };

  struct Seed {
    int x;
    int y;
  };
  std::vector<Seed> seeds;
  seeds.push_back({x, y});
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    if (is_painted(seed.x, seed.y)) continue;
    std::uint8_t* row = row_of(seed.y);
    const void* before = ::memrchr(row, border_byte, static_cast<std::size_t>(seed.x));
    const int left = before ? static_cast<int>(static_cast<const std::uint8_t*>(before) - row) + 1 : 0;
    const void* after = std::memchr(row + seed.x, border_byte, static_cast<std::size_t>(width - seed.x));
    const int right = after ? static_cast<int>(static_cast<const std::uint8_t*>(after) - row) - 1 : width - 1;
    std::memset(row + left, fill_byte, static_cast<std::size_t>(right - left + 1));
    mark(seed.y, left, right);
    for (int ny : {seed.y - 1, seed.y + 1}) {
      if (ny < 0 || ny >= height) continue;
      const std::uint8_t* next = row_of(ny);
      int px = left;
      while (px <= right) {
        if (next[px] == border_byte) {
          ++px;
          continue;
        }
        if (!is_painted(px, ny)) seeds.push_back({px, ny});
        const void* end = std::memchr(next + px, border_byte, static_cast<std::size_t>(width - px));
        px = end ? static_cast<int>(static_cast<const std::uint8_t*>(end) - next) + 1 : width;
      }
    }
  }
}

}  // namespace pc
