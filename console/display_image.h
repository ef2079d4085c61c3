// The display as the monitor shows it, in RGB: for screenshots and for frontends that
// draw pixels.
#pragma once

#include <cstddef>
#include <vector>

#include "console/video_adapter.h"

namespace pc {

class Console;

struct RgbImage {
  int width_px = 0;
  int height_px = 0;
  std::vector<Rgb> pixels;  // row by row from the top

  Rgb At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_px) + static_cast<std::size_t>(x)];
  }
};

// A graphics mode at its resolution in the colours of its palette; the text screen at
// 640 x 400 with the 16-row font, a 40-column screen drawn twice as wide. Blinking text
// shows as lit and the cursor is not drawn.
RgbImage RenderDisplay(Console& console);

}  // namespace pc
