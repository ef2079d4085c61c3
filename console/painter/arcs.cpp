// Circles, ellipses and their arcs.
#include "console/painter/graphics_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "console/painter/painter_limits.h"

namespace pc {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

PaintStatus GraphicsPainter::Ellipse(const EllipseArc& arc) {
  if (arc.radius > kMacroNumberLimit) return PaintStatus::Overflow;
  if (arc.radius < 0 || std::fabs(arc.start_rad) > kTwoPi || std::fabs(arc.stop_rad) > kTwoPi ||
      !std::isfinite(arc.start_rad) || !std::isfinite(arc.stop_rad)) {
    return PaintStatus::BadArgument;
  }
  const double aspect = arc.aspect.value_or(mode_.pixel_aspect);
  if (!std::isfinite(aspect) || !ColorNumber(arc.color)) return PaintStatus::BadArgument;
  const int c = Nearest(arc.color);
  PlotArc({.center_x = arc.center_x, .center_y = arc.center_y, .radius = arc.radius, .color = c,
           .start_rad = arc.start_rad, .stop_rad = arc.stop_rad},
          aspect);
  macro_.color = c;
  x_ = arc.center_x;
  y_ = arc.center_y;
  return PaintStatus::Ok;
}

namespace {

// Rounds a half to the even neighbour, as the graphics layer rounds radii.
std::int64_t RoundEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The eighth of a circle an angle (0 to 2 pi) lies in, counting each 45 degrees from
// the positive x axis; a boundary belongs to the eighth below it.
int EighthOf(double angle) {
  int eighth = 0;
  double bound = std::numbers::pi / 4.0;
  while (angle > bound && eighth < 7) {
    bound += std::numbers::pi / 4.0;
    ++eighth;
  }
  return eighth;
}

// How far from the centre the end of a circle's arc at an angle lies, along the axis
// its eighth of the circle is traced by: y in the eighths next to the x axis, x in
// the others.
std::int64_t EighthRow(double angle, std::int64_t radius) {
  const int eighth = EighthOf(angle);
  const bool by_row = eighth == 0 || eighth == 3 || eighth == 4 || eighth == 7;
  const double along = by_row ? std::sin(angle) : std::cos(angle);
  return std::llabs(RoundEven(static_cast<double>(radius) * along));
}

}  // namespace

// A true circle (aspect exactly 1) is traced through one eighth, any other ellipse
// through one quarter, and the rest drawn as mirror images; an arc keeps the images
// that lie between its ends.
void GraphicsPainter::PlotArc(const EllipseArc& arc, double aspect) {
  // The radius is the horizontal one below aspect 1, the vertical one above it.
  std::int64_t rx = arc.radius;
  std::int64_t ry = arc.radius;
  if (aspect < 1.0) {
    ry = RoundEven(static_cast<double>(arc.radius) * std::max(aspect, 0.0));
  } else if (aspect > 1.0) {
    rx = RoundEven(static_cast<double>(arc.radius) / aspect);
  }
  const double start = std::fabs(arc.start_rad);
  const double stop = std::fabs(arc.stop_rad);
  const std::int64_t cx = arc.center_x;
  const std::int64_t cy = arc.center_y;
  const bool circle = aspect == 1.0;
  // On a true circle: the row (or column, in the steeper eighths) of each end, counted
  // from the centre, and the column traced in it.
  const std::int64_t start_row = EighthRow(start, rx);
  const std::int64_t stop_row = EighthRow(stop, rx);
  std::int64_t start_column = -1;
  std::int64_t stop_column = -1;
  // The ends are told apart by parts of the figure: eighths of a true circle, quarters
  // of an ellipse. A pixel is drawn when its part lies between those of the two ends,
  // or is one of them and the pixel lies on the arc's side of the end: by its row
  // (its column in a circle's steeper eighths), and on an ellipse, in the end's own
  // row, by its column. In the odd parts the rows count down as the arc runs on.
  using Place = std::pair<std::int64_t, std::int64_t>;
  auto place_of = [&](double angle) {
    if (circle) return Place{EighthRow(angle, rx), 0};
    return Place{std::llabs(RoundEven(static_cast<double>(ry) * std::sin(angle))),
                 -std::llabs(RoundEven(static_cast<double>(rx) * std::cos(angle)))};
  };
  const int start_part = circle ? EighthOf(start) : EighthOf(start) / 2;
  const int stop_part = circle ? EighthOf(stop) : EighthOf(stop) / 2;
  const Place start_place = place_of(start);
  const Place stop_place = place_of(stop);
  auto beyond = [](int part, const Place& a, const Place& b) { return part % 2 ? a < b : a > b; };
  const bool forward = start_part < stop_part ||
                       (start_part == stop_part && !beyond(start_part, start_place, stop_place));
  auto in_arc = [&](int part, const Place& place) {
    if (forward ? (part < start_part || part > stop_part) : (part > stop_part && part < start_part)) {
      return false;
    }
    const bool before_start = beyond(part, start_place, place);
    const bool after_stop = beyond(part, place, stop_place);
    if (start_part != stop_part) {
      return !(part == start_part && before_start) && !(part == stop_part && after_stop);
    }
    if (part != start_part) return true;
    return forward ? !(before_start || after_stop) : !(before_start && after_stop);
  };
  auto plot_one = [&](std::int64_t px, std::int64_t py) {
    if (cx + px >= 0 && cx + px < bitmap_.width && cy - py >= 0 && cy - py < bitmap_.height) {
      Plot(static_cast<int>(cx + px), static_cast<int>(cy - py), arc.color);
    }
  };
  // The four mirror images of a traced point of an ellipse, quarter by quarter.
  auto plot4 = [&](std::int64_t x, std::int64_t y) {
    for (int quarter = 0; quarter < 4; ++quarter) {
      if (in_arc(quarter, {y, -x})) plot_one(quarter == 1 || quarter == 2 ? -x : x, quarter >= 2 ? -y : y);
    }
  };
  if (circle) {
    // A true circle is traced one eighth at a time by the midpoint rule, from the
    // rightmost pixel up to 45 degrees; the other eighths are mirror images.
    std::int64_t x = rx;
    std::int64_t y = 0;
    std::int64_t error = 1 - rx;
    while (x >= y) {
      if (y == start_row) start_column = x;
      if (y == stop_row) stop_column = x;
      for (int eighth = 0; eighth < 8; ++eighth) {
        if (!in_arc(eighth, {y, 0})) continue;
        // The eighths in turn counter-clockwise, each the mirror image of the last.
        const bool steep = eighth == 1 || eighth == 2 || eighth == 5 || eighth == 6;
        std::int64_t px = steep ? y : x;
        std::int64_t py = steep ? x : y;
        if (eighth >= 2 && eighth <= 5) px = -px;
        if (eighth >= 4) py = -py;
        plot_one(px, py);
      }
      ++y;
      if (error < 0) {
        error += 2 * y + 1;
      } else {
        --x;
        error += 2 * (y - x + 1);
      }
    }
  } else {
    // An ellipse is traced from its rightmost pixel up to its top, each step going up,
    // left or both by the sign of an integer error term (in sixteenths, so that the
    // half steps of the curve stay whole).
    std::int64_t x = rx;
    std::int64_t y = 0;
    std::int64_t x_change = 16 * (1 - 2 * rx) * ry * ry;
    std::int64_t y_change = 16 * rx * rx;
    const std::int64_t x_step = 32 * ry * ry;
    const std::int64_t y_step = 32 * rx * rx;
    std::int64_t error = x_change + y_change;
    while (x >= 0) {
      plot4(x, y);
      const std::int64_t twice = 2 * error;
      if (twice <= y_change) {
        ++y;
        y_change += y_step;
        error += y_change;
      }
      if (twice >= x_change || twice > y_change) {
        --x;
        x_change += x_step;
        error += x_change;
      }
    }
    // A tall thin ellipse runs out of steps before its top: the rest of the centre
    // column is drawn whatever the arc.
    for (; y < ry; ++y) {
      plot_one(0, y);
      plot_one(0, -y);
    }
  }
  // A negative angle draws the radius line to its end of the arc: on an ellipse the
  // point of the angle, on a true circle the traced pixel in the row (or column)
  // of that point, counted in the eighth of the circle the angle lies in.
  auto radius_line = [&](double angle, std::int64_t column) {
    std::int64_t ex = RoundEven(static_cast<double>(rx) * std::cos(angle));
    std::int64_t ey = RoundEven(static_cast<double>(ry) * std::sin(angle));
    if (circle && rx > 0 && column >= 0) {
      const int eighth = EighthOf(angle);
      const bool by_row = eighth == 0 || eighth == 3 || eighth == 4 || eighth == 7;
      const std::int64_t along = by_row ? std::llabs(ey) : std::llabs(ex);
      ex = by_row ? column : along;
      ey = by_row ? along : column;
      if (eighth >= 2 && eighth <= 5) ex = -ex;
      if (eighth >= 4) ey = -ey;
    }
    PlotLine(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cx + ex),
             static_cast<int>(cy - ey), arc.color);
  };
  if (arc.start_rad < 0) radius_line(start, start_column);
  if (arc.stop_rad < 0) radius_line(stop, stop_column);
}

}  // namespace pc
