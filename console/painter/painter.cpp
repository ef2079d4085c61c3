// The painter itself: its colours, single pixels and clearing the screen.
#include "console/painter/graphics_painter.h"

#include <algorithm>

namespace pc {
namespace {

// The colour numbers a point, line, circle or fill takes, whatever the mode.
constexpr int kLastColorNumber = 255;

}  // namespace

// The width of a pixel divided by its height when the picture fills a 4:3 screen: 320 by 200 gives
// 800 / 960, about 0.83.
double ScreenPixelAspect(int width_px, int height_px) {
  if (width_px <= 0 || height_px <= 0) return 1.0;
  return 4.0 * height_px / (3.0 * width_px);
}

GraphicsPainter::GraphicsPainter(Bitmap& bitmap, const PaintMode& mode)
    : bitmap_(bitmap),
      mode_(mode),
      foreground_(mode.default_foreground),
      x_(mode.width_px / 2),
      y_(mode.height_px / 2) {
  macro_.color = foreground_;
}

// In C++ the remainder keeps the sign of the dividend, hence the second step: with 4 colours, -1
// becomes 3 and 5 becomes 1. The floor of 1 prevents a division by zero.
int GraphicsPainter::Mask(int color) const {
  const int colors = std::max(bitmap_.colors, 1);
  return ((color % colors) + colors) % colors;
}

// Clamps where Mask wraps: with 4 colours, 5 becomes 3.
int GraphicsPainter::Nearest(int color) const {
  return std::clamp(color, 0, std::max(bitmap_.colors, 1) - 1);
}

bool GraphicsPainter::ColorNumber(int color) { return color >= 0 && color <= kLastColorNumber; }

// Points outside the bitmap are dropped. The colour is stored unreduced, so callers bring it into
// range first.
void GraphicsPainter::Plot(int x, int y, int color) {
  if (bitmap_.Contains(x, y)) {
    bitmap_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap_.width) +
                   static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(color);
  }
}

void GraphicsPainter::Clear(int color) {
  std::fill(bitmap_.pixels.begin(), bitmap_.pixels.end(), static_cast<std::uint8_t>(Mask(color)));
  x_ = mode_.width_px / 2;
  y_ = mode_.height_px / 2;
}

void GraphicsPainter::SetPoint(int x, int y) { SetPoint(x, y, foreground_); }

void GraphicsPainter::SetPoint(int x, int y, int color) {
  const int c = Nearest(color);
  Plot(x, y, c);
  // The macro colour and the position change even when the point itself falls outside the bitmap.
  macro_.color = c;
  x_ = x;
  y_ = y;
}

}  // namespace pc
