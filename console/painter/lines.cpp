// Straight lines as the PC draws them.
#include "console/painter/graphics_painter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pc {

void GraphicsPainter::Line(int x1, int y1, int x2, int y2) { Line(x1, y1, x2, y2, foreground_); }

void GraphicsPainter::Line(int x1, int y1, int x2, int y2, int color) {
  const int c = Nearest(color);
  PlotLine(x1, y1, x2, y2, c);
  macro_.color = c;
  x_ = x2;
  y_ = y2;
}

// The PC's line: one pixel for each step along the longer axis, the shorter axis
// stepping when the error term (started at half the longer extent) runs below zero.
void GraphicsPainter::PlotLine(int x1, int y1, int x2, int y2, int color) {
  // An end off the screen is first moved to the row or column just beyond its edge,
  // each coordinate on its own: a line that lies wholly beyond one edge then runs
  // along that invisible row or column and draws nothing, a line that crosses an edge
  // is cut there, and a line from far off costs no more than one across the screen.
  if (bitmap_.width <= 0 || bitmap_.height <= 0) return;
  x1 = std::clamp(x1, -1, bitmap_.width);
  x2 = std::clamp(x2, -1, bitmap_.width);
  y1 = std::clamp(y1, -1, bitmap_.height);
  y2 = std::clamp(y2, -1, bitmap_.height);
  // It draws every line downwards (a level one from its second end), so that a line
  // and its reverse are the same.
  if (y2 <= y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const bool x_major = dx >= dy;
  const int major = x_major ? dx : dy;
  const int minor = x_major ? dy : dx;
  const int major_step = (x_major ? x2 > x1 : y2 > y1) ? 1 : -1;
  const int minor_step = (x_major ? y2 > y1 : x2 > x1) ? 1 : -1;
  int major_pos = x_major ? x1 : y1;
  int minor_pos = x_major ? y1 : x1;
  int error = major / 2;
  for (int i = 0; i <= major; ++i) {
    if (x_major) {
      Plot(major_pos, minor_pos, color);
    } else {
      Plot(minor_pos, major_pos, color);
    }
    major_pos += major_step;
    error -= minor;
    if (error < 0) {
      minor_pos += minor_step;
      error += major;
    }
  }
}

}  // namespace pc
