// The flood fill against the plainest fill there is: every pixel not in the border
// colour that a path of such pixels (left, right, up, down) joins to the start gets the
// fill colour, nothing else changes. Random screens with mazes of border pixels, pixels
// already in the fill colour, and the fill colour equal to the border colour.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "console/painter/graphics_painter.h"

namespace pc {
namespace {

PaintMode Mode(int width, int height) {
  return {.width_px = width, .height_px = height, .colors = 16, .layout = PixelLayout::Planar,
          .bits_per_pixel = 4, .pixel_aspect = ScreenPixelAspect(width, height), .default_foreground = 15};
}

std::vector<std::uint8_t> PlainFill(Bitmap bitmap, int x, int y, int fill, int border) {
  const auto at = [&](int px, int py) { return static_cast<std::size_t>(py * bitmap.width + px); };
  if (bitmap.pixels[at(x, y)] == border) return bitmap.pixels;
  std::vector<bool> seen(bitmap.pixels.size(), false);
  std::vector<std::pair<int, int>> todo = {{x, y}};
  seen[at(x, y)] = true;
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    bitmap.pixels[at(px, py)] = static_cast<std::uint8_t>(fill);
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nx = px + dx, ny = py + dy;
      if (!bitmap.Contains(nx, ny) || seen[at(nx, ny)]) continue;
      // The colour before the fill: pixels painted meanwhile do not count.
      if (bitmap.pixels[at(nx, ny)] == border) continue;
      seen[at(nx, ny)] = true;
      todo.push_back({nx, ny});
    }
  }
  return bitmap.pixels;
}

TEST(FloodFill, PaintsExactlyTheAreaJoinedToTheStart) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 150);
    const int height = 1 + static_cast<int>(random() % 40);
    Bitmap bitmap(width, height, 16);
    const int border = static_cast<int>(random() % 16);
    const int fill = round % 5 == 0 ? border : static_cast<int>(random() % 16);
    const unsigned density = 5 + random() % 50;  // percent of border pixels
    for (auto& pixel : bitmap.pixels) {
      const unsigned pick = random() % 100;
      pixel = static_cast<std::uint8_t>(pick < density ? border : pick < density + 10 ? fill : random() % 16);
    }
    const int x = static_cast<int>(random() % static_cast<unsigned>(width));
    const int y = static_cast<int>(random() % static_cast<unsigned>(height));
    const std::vector<std::uint8_t> expected = PlainFill(bitmap, x, y, fill, border);
    GraphicsPainter painter(bitmap, Mode(width, height));
    painter.FloodFill(x, y, fill, border);
    ASSERT_EQ(bitmap.pixels, expected) << "round " << round << ": " << width << " x " << height
                                       << " from " << x << "," << y << " fill " << fill << " border " << border;
  }
}

}  // namespace
}  // namespace pc
