#include "console/graphics_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace pc {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The graphics layer keeps positions in 16-bit words; a figure whose position runs
// further than this is an overflow rather than a line of a billion pixels.
constexpr std::int64_t kPositionLimit = 1'000'000'000;
// The largest number a figure's command takes: a 16-bit word.
constexpr std::int64_t kMacroNumberLimit = 32767;
// The coordinates of an absolute M move: four digits and a sign.
constexpr std::int64_t kMoveCoordinateLimit = 9999;

}  // namespace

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

int GraphicsPainter::Mask(int color) const {
  const int colors = std::max(bitmap_.colors, 1);
  return ((color % colors) + colors) % colors;
}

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
  const int c = Mask(color);
  Plot(x, y, c);
  macro_.color = c;
  x_ = x;
  y_ = y;
}

void GraphicsPainter::Line(int x1, int y1, int x2, int y2) { Line(x1, y1, x2, y2, foreground_); }

void GraphicsPainter::Line(int x1, int y1, int x2, int y2, int color) {
  const int c = Mask(color);
  PlotLine(x1, y1, x2, y2, c);
  macro_.color = c;
  x_ = x2;
  y_ = y2;
}

// The PC's line: one pixel for each step along the longer axis, the shorter axis
// stepping when the error term (started at half the longer extent) runs below zero.
// Only the steps that can lie on the screen are walked, so a line from far off the
// screen costs no more than one across it.
void GraphicsPainter::PlotLine(int x1, int y1, int x2, int y2, int color) {
  // The PC moves the ends of a line that lie off the screen onto its nearest edge,
  // each coordinate on its own (which turns the line), rather than cutting it.
  if (bitmap_.width <= 0 || bitmap_.height <= 0) return;
  x1 = std::clamp(x1, 0, bitmap_.width - 1);
  x2 = std::clamp(x2, 0, bitmap_.width - 1);
  y1 = std::clamp(y1, 0, bitmap_.height - 1);
  y2 = std::clamp(y2, 0, bitmap_.height - 1);
  // It draws every line downwards, so that a line and its reverse are the same.
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
  const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const bool x_major = dx >= dy;
  const std::int64_t major = x_major ? dx : dy;
  const std::int64_t minor = x_major ? dy : dx;
  const std::int64_t major_start = x_major ? x1 : y1;
  const std::int64_t minor_start = x_major ? y1 : x1;
  const int major_step = x_major ? sx : sy;
  const int minor_step = x_major ? sy : sx;
  const std::int64_t major_size = x_major ? bitmap_.width : bitmap_.height;
  const std::int64_t minor_size = x_major ? bitmap_.height : bitmap_.width;
  const std::int64_t half = major / 2;

  // Steps i in [first, last] put the major coordinate on the screen.
  std::int64_t first = 0;
  std::int64_t last = major;
  if (major_step > 0) {
    first = std::max<std::int64_t>(first, -major_start);
    last = std::min<std::int64_t>(last, major_size - 1 - major_start);
  } else {
    first = std::max<std::int64_t>(first, major_start - (major_size - 1));
    last = std::min<std::int64_t>(last, major_start);
  }
  if (first > last) return;
  // After i steps the minor coordinate has moved k(i) = ceil((i * minor - half) / major)
  // times (never below 0); the error term is what is left over.
  auto moves_after = [&](std::int64_t i) {
    return major == 0 ? 0 : (i * minor - half + major - 1) / major;
  };
  std::int64_t k = moves_after(first);
  std::int64_t error = half - first * minor + k * major;
  for (std::int64_t i = first; i <= last; ++i) {
    const std::int64_t minor_pos = minor_start + minor_step * k;
    if (minor_pos >= 0 && minor_pos < minor_size) {
      const std::int64_t major_pos = major_start + major_step * i;
      if (x_major) {
        Plot(static_cast<int>(major_pos), static_cast<int>(minor_pos), color);
      } else {
        Plot(static_cast<int>(minor_pos), static_cast<int>(major_pos), color);
      }
    } else if ((minor_step > 0 && minor_pos >= minor_size) || (minor_step < 0 && minor_pos < 0)) {
      break;  // left the screen for good
    }
    error -= minor;
    if (error < 0) {
      ++k;
      error += major;
    }
  }
}

PaintStatus GraphicsPainter::Ellipse(const EllipseArc& arc) {
  if (arc.radius > kMacroNumberLimit) return PaintStatus::Overflow;
  if (arc.radius < 0 || std::fabs(arc.start_rad) > kTwoPi || std::fabs(arc.stop_rad) > kTwoPi ||
      !std::isfinite(arc.start_rad) || !std::isfinite(arc.stop_rad)) {
    return PaintStatus::BadArgument;
  }
  const double aspect = arc.aspect.value_or(mode_.pixel_aspect);
  if (!std::isfinite(aspect)) return PaintStatus::BadArgument;
  const int c = Mask(arc.color);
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

// The parametric angle of a point of an ellipse, 0 to 2 pi, counter-clockwise from
// the positive x axis (y counts up here).
double PointAngle(std::int64_t x, std::int64_t y, std::int64_t rx, std::int64_t ry) {
  const double a = std::atan2(static_cast<double>(y) / static_cast<double>(std::max<std::int64_t>(ry, 1)),
                              static_cast<double>(x) / static_cast<double>(std::max<std::int64_t>(rx, 1)));
  return a < 0 ? a + kTwoPi : a;
}

}  // namespace

// The ellipse is traced one quadrant at a time in two regions, the one where it is
// steeper stepping y and the flatter one stepping x, each choosing the pixel nearer
// the curve by an exact integer error term; the other quadrants are mirror images.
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
  const bool whole = start == 0.0 && stop >= kTwoPi - 0.0032 - 1e-9 && arc.start_rad >= 0 &&
                     arc.stop_rad >= 0;
  const std::int64_t cx = arc.center_x;
  const std::int64_t cy = arc.center_y;
  // A pixel belongs to the arc when it lies within half a pixel of the angles.
  const double slack = 0.5 / static_cast<double>(std::max<std::int64_t>({rx, ry, 1}));
  const std::int64_t start_x = RoundEven(static_cast<double>(rx) * std::cos(start));
  const std::int64_t start_y = RoundEven(static_cast<double>(ry) * std::sin(start));
  const std::int64_t stop_x = RoundEven(static_cast<double>(rx) * std::cos(stop));
  const std::int64_t stop_y = RoundEven(static_cast<double>(ry) * std::sin(stop));
  auto in_arc = [&](std::int64_t x, std::int64_t y) {
    if (whole) return true;
    // The pixels nearest the two ends are always drawn.
    if ((x == start_x && y == start_y) || (x == stop_x && y == stop_y)) return true;
    const double a = PointAngle(x, y, rx, ry);
    const double lo = start - slack;
    const double hi = stop + slack;
    if (start <= stop) return (a >= lo && a <= hi) || a - kTwoPi >= lo || a + kTwoPi <= hi;
    return a >= lo || a <= hi || a - kTwoPi >= lo || a + kTwoPi <= hi;
  };
  auto plot4 = [&](std::int64_t x, std::int64_t y) {
    const std::int64_t xs[2] = {x, -x};
    const std::int64_t ys[2] = {y, -y};
    for (std::int64_t px : xs) {
      for (std::int64_t py : ys) {
        if (in_arc(px, py) && cx + px >= 0 && cx + px < bitmap_.width && cy - py >= 0 &&
            cy - py < bitmap_.height) {
          Plot(static_cast<int>(cx + px), static_cast<int>(cy - py), arc.color);
        }
      }
    }
  };
  const std::int64_t two_a2 = 2 * rx * rx;
  const std::int64_t two_b2 = 2 * ry * ry;
  if (rx == 0 || ry == 0) {
    // A flat ellipse is a line through the centre; the tracing below needs both radii.
    for (std::int64_t x = 0; x <= rx; ++x) plot4(x, 0);
    for (std::int64_t y = 0; y <= ry; ++y) plot4(0, y);
  } else {
  {
    std::int64_t x = rx;
    std::int64_t y = 0;
    std::int64_t x_change = ry * ry * (1 - 2 * rx);
    std::int64_t y_change = rx * rx;
    std::int64_t error = 0;
    std::int64_t stop_x = two_b2 * rx;
    std::int64_t stop_y = 0;
    while (stop_x >= stop_y) {
      plot4(x, y);
      ++y;
      stop_y += two_a2;
      error += y_change;
      y_change += two_a2;
      if (2 * error + x_change > 0) {
        --x;
        stop_x -= two_b2;
        error += x_change;
        x_change += two_b2;
      }
    }
  }
  {
    std::int64_t x = 0;
    std::int64_t y = ry;
    std::int64_t x_change = ry * ry;
    std::int64_t y_change = rx * rx * (1 - 2 * ry);
    std::int64_t error = 0;
    std::int64_t stop_x = 0;
    std::int64_t stop_y = two_a2 * ry;
    while (stop_x <= stop_y) {
      plot4(x, y);
      ++x;
      stop_x += two_b2;
      error += x_change;
      x_change += two_b2;
      if (2 * error + y_change > 0) {
        --y;
        stop_y -= two_a2;
        error += y_change;
        y_change += two_a2;
      }
    }
  }
  }
  // A negative angle draws the radius line to its end of the arc.
  auto radius_line = [&](double angle) {
    const std::int64_t ex = RoundEven(static_cast<double>(rx) * std::cos(angle));
    const std::int64_t ey = RoundEven(static_cast<double>(ry) * std::sin(angle));
    PlotLine(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cx + ex),
             static_cast<int>(cy - ey), arc.color);
  };
  if (arc.start_rad < 0) radius_line(start);
  if (arc.stop_rad < 0) radius_line(stop);
}

PaintStatus GraphicsPainter::FloodFill(int x, int y, int fill_color, int border_color) {
  const int fill = Mask(fill_color);
  const int border = Mask(border_color);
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

namespace {

// Reads the figure string of the graphics macro language: letters in either case,
// blanks and semicolons between commands, numbers of decimal digits.
class MacroReader {
 public:
  explicit MacroReader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == ';' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  char Next() {
    SkipBlanks();
    if (pos_ >= text_.size()) return '\0';
    char c = text_[pos_++];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  bool Peek(char wanted) {
    SkipBlanks();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c == wanted;
  }
  bool StartsNumber() {
    SkipBlanks();
    return pos_ < text_.size() &&
           ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '-' || text_[pos_] == '+');
  }
  // A number with an optional sign. False when there is none or it is too large.
  bool Number(std::int64_t limit, std::int64_t& value, PaintStatus& status) {
    SkipBlanks();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
      negative = text_[pos_] == '-';
      ++pos_;
      SkipBlanks();
    }
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
      status = PaintStatus::BadArgument;
      return false;
    }
    std::int64_t n = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      n = std::min<std::int64_t>(n * 10 + (text_[pos_] - '0'), 1'000'000'000'000);
      ++pos_;
    }
    if (n > limit) {
      status = limit == kMoveCoordinateLimit ? PaintStatus::BadArgument : PaintStatus::Overflow;
      return false;
    }
    value = negative ? -n : n;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

PaintStatus GraphicsPainter::Draw(std::string_view macro) {
  MacroReader reader(macro);
  // How many horizontal pixels one vertical pixel is long on the screen: rotated moves
  // keep their length as the student sees it.
  const double across_per_up = mode_.pixel_aspect > 0 ? 1.0 / mode_.pixel_aspect : 1.0;
  bool no_draw = false;    // B: move without drawing
  bool come_back = false;  // N: return to the start after the move
  PaintStatus status = PaintStatus::Ok;

  auto rotate = [&](std::int64_t dx, std::int64_t dy, std::int64_t& rx, std::int64_t& ry) {
    const int angle = macro_.angle_deg;
    // Quarter turns by A and the turns of TA90 and TA270 truncate; other angles round.
    if (angle == 0) {
      rx = dx;
      ry = dy;
    } else if (angle == 90) {
      rx = static_cast<std::int64_t>(static_cast<double>(dy) * across_per_up);
      ry = static_cast<std::int64_t>(static_cast<double>(-dx) / across_per_up);
    } else if (angle == 180) {
      rx = -dx;
      ry = -dy;
    } else if (angle == 270) {
      rx = static_cast<std::int64_t>(static_cast<double>(-dy) * across_per_up);
      ry = static_cast<std::int64_t>(static_cast<double>(dx) / across_per_up);
    } else {
      const double rad = angle * std::numbers::pi / 180.0;
      const double c = std::cos(rad);
      const double s = std::sin(rad);
      const double up = static_cast<double>(dy) * across_per_up;
      rx = static_cast<std::int64_t>(std::round(static_cast<double>(dx) * c + up * s));
      ry = static_cast<std::int64_t>(std::round((-static_cast<double>(dx) * s + up * c) / across_per_up));
    }
  };
  auto scaled = [&](std::int64_t n) { return n * macro_.scale / 4; };
  auto move_to = [&](std::int64_t nx, std::int64_t ny) -> bool {
    if (std::llabs(nx) > kPositionLimit || std::llabs(ny) > kPositionLimit) {
      status = PaintStatus::Overflow;
      return false;
    }
    if (!no_draw) PlotLine(x_, y_, static_cast<int>(nx), static_cast<int>(ny), macro_.color);
    if (!come_back) {
      x_ = static_cast<int>(nx);
      y_ = static_cast<int>(ny);
    }
    no_draw = false;
    come_back = false;
    return true;
  };

  while (!reader.AtEnd()) {
    const char command = reader.Next();
    switch (command) {
      case 'U':
      case 'D':
      case 'L':
      case 'R':
      case 'E':
      case 'F':
      case 'G':
      case 'H': {
        std::int64_t n = 1;
        if (reader.StartsNumber() && !reader.Number(kMacroNumberLimit, n, status)) return status;
        const std::int64_t d = scaled(n);
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        switch (command) {
          case 'U': dy = -d; break;
          case 'D': dy = d; break;
          case 'L': dx = -d; break;
          case 'R': dx = d; break;
          case 'E': dx = d; dy = -d; break;
          case 'F': dx = d; dy = d; break;
          case 'G': dx = -d; dy = d; break;
          default: dx = -d; dy = -d; break;
        }
        std::int64_t rx = 0;
        std::int64_t ry = 0;
        rotate(dx, dy, rx, ry);
        if (!move_to(x_ + rx, y_ + ry)) return status;
        break;
      }
      case 'M': {
        const bool relative = reader.Peek('+') || reader.Peek('-');
        std::int64_t mx = 0;
        std::int64_t my = 0;
        if (!reader.Number(kMoveCoordinateLimit, mx, status)) return status;
        if (!reader.Peek(',')) return PaintStatus::BadArgument;
        reader.Next();
        if (!reader.Number(kMoveCoordinateLimit, my, status)) return status;
        if (relative) {
          std::int64_t rx = 0;
          std::int64_t ry = 0;
          rotate(scaled(mx), scaled(my), rx, ry);
          if (!move_to(x_ + rx, y_ + ry)) return status;
        } else if (!move_to(mx, my)) {
          return status;
        }
        break;
      }
      case 'B': no_draw = true; break;
      case 'N': come_back = true; break;
      case 'A': {
        std::int64_t n = 0;
        if (!reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < 0 || n > 3) return PaintStatus::BadArgument;
        macro_.angle_deg = static_cast<int>(n * 90);
        macro_.angle_by_turn = false;
        break;
      }
      case 'T': {
        if (!reader.Peek('A')) return PaintStatus::BadArgument;
        reader.Next();
        std::int64_t n = 0;
        if (!reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < -360 || n > 360) return PaintStatus::BadArgument;
        macro_.angle_deg = static_cast<int>(n);
        macro_.angle_by_turn = true;
        break;
      }
      case 'C': {
        std::int64_t n = 0;
        if (!reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < 0) return PaintStatus::BadArgument;
        macro_.color = Mask(static_cast<int>(n));
        break;
      }
      case 'S': {
        std::int64_t n = 0;
        if (!reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < 1 || n > 255) return PaintStatus::BadArgument;
        macro_.scale = static_cast<int>(n);
        break;
      }
      case 'P': {
        std::int64_t fill = 0;
        std::int64_t border = 0;
        if (!reader.Number(kMacroNumberLimit, fill, status)) return status;
        if (!reader.Peek(',')) return PaintStatus::BadArgument;
        reader.Next();
        if (!reader.Number(kMacroNumberLimit, border, status)) return status;
        if (fill < 0 || border < 0) return PaintStatus::BadArgument;
        // The fill colour becomes the colour of the moves that follow.
        macro_.color = Mask(static_cast<int>(fill));
        Fill(x_, y_, macro_.color, Mask(static_cast<int>(border)));
        break;
      }
      default:
        // X (a substring held in a variable) and "=" (a number held in a variable)
        // need the variables of a program, which a figure string does not have.
        return PaintStatus::BadArgument;
    }
  }
  return status;
}

int GraphicsPainter::RowBytes(int width_px) const {
  if (mode_.layout == PixelLayout::Planar) return (width_px + 7) / 8 * mode_.bits_per_pixel;
  return (width_px * mode_.bits_per_pixel + 7) / 8;
}

bool GraphicsPainter::BlockSize(const PaintMode& mode, std::span<const std::uint16_t> block,
                                int& width_px, int& height_px) {
  if (block.size() < 2 || mode.bits_per_pixel < 1) return false;
  // The first word is the width in bits of a row in the packed modes, in pixels in
  // the planar ones.
  width_px = mode.layout == PixelLayout::Planar ? block[0] : block[0] / mode.bits_per_pixel;
  height_px = block[1];
  return true;
}

PaintStatus GraphicsPainter::GetImage(int x1, int y1, int x2, int y2,
                                      std::vector<std::uint16_t>& block) const {
  if (!bitmap_.Contains(x1, y1) || !bitmap_.Contains(x2, y2)) return PaintStatus::BadArgument;
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  const int bits = mode_.bits_per_pixel;
  const int row_bytes = RowBytes(width);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height), 0);
  std::size_t pos = 0;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = &bitmap_.pixels[static_cast<std::size_t>(top + row) * static_cast<std::size_t>(bitmap_.width) +
                                              static_cast<std::size_t>(left)];
    if (mode_.layout == PixelLayout::Planar) {
      const int plane_bytes = (width + 7) / 8;
      for (int plane = 0; plane < bits; ++plane) {
        for (int x = 0; x < width; ++x) {
          if ((src[x] >> plane) & 1) bytes[pos + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        pos += static_cast<std::size_t>(plane_bytes);
      }
    } else {
      const int mask = (1 << bits) - 1;
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        const int shift = 8 - bits - bit % 8;
        bytes[pos + static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>((src[x] & mask) << shift);
      }
      pos += static_cast<std::size_t>(row_bytes);
    }
  }
  block.assign(2 + (bytes.size() + 1) / 2, 0);
  block[0] = static_cast<std::uint16_t>(mode_.layout == PixelLayout::Planar ? width : width * bits);
  block[1] = static_cast<std::uint16_t>(height);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    block[2 + i / 2] |= static_cast<std::uint16_t>(bytes[i] << (i % 2 ? 8 : 0));
  }
  return PaintStatus::Ok;
}

PaintStatus GraphicsPainter::PutImage(int x, int y, std::span<const std::uint16_t> block, DrawOp op,
                                      OffScreen off_screen) {
  int width = 0;
  int height = 0;
  if (!BlockSize(mode_, block, width, height)) return PaintStatus::BadArgument;
  const int bits = mode_.bits_per_pixel;
  const std::size_t row_bytes = mode_.layout == PixelLayout::Planar
                                    ? static_cast<std::size_t>((width + 7) / 8 * bits)
                                    : static_cast<std::size_t>((block[0] + 7) / 8);
  const std::size_t data_bytes = row_bytes * static_cast<std::size_t>(height);
  if ((block.size() - 2) * 2 < data_bytes) return PaintStatus::BadArgument;
  if (width == 0 || height == 0) return PaintStatus::Ok;
  const std::int64_t right = static_cast<std::int64_t>(x) + width - 1;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + height - 1;
  if (off_screen == OffScreen::Refuse &&
      (x < 0 || y < 0 || right >= bitmap_.width || bottom >= bitmap_.height)) {
    return PaintStatus::OffScreen;
  }
  auto byte_at = [&](std::size_t i) {
    return static_cast<std::uint8_t>(block[2 + i / 2] >> (i % 2 ? 8 : 0));
  };
  const int mask = std::max(bitmap_.colors, 1) - 1;
  const int first_row = std::max(0, -y);
  const int last_row = static_cast<int>(std::min<std::int64_t>(height - 1, bitmap_.height - 1 - static_cast<std::int64_t>(y)));
  const int first_col = std::max(0, -x);
  const int last_col = static_cast<int>(std::min<std::int64_t>(width - 1, bitmap_.width - 1 - static_cast<std::int64_t>(x)));
  for (int row = first_row; row <= last_row; ++row) {
    const std::size_t base = row_bytes * static_cast<std::size_t>(row);
    std::uint8_t* dst = &bitmap_.pixels[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(bitmap_.width)];
    for (int col = first_col; col <= last_col; ++col) {
      int c = 0;
      if (mode_.layout == PixelLayout::Planar) {
        const std::size_t plane_bytes = static_cast<std::size_t>((width + 7) / 8);
        for (int plane = 0; plane < bits; ++plane) {
          if ((byte_at(base + plane_bytes * static_cast<std::size_t>(plane) + static_cast<std::size_t>(col / 8)) >>
               (7 - col % 8)) & 1) {
            c |= 1 << plane;
          }
        }
      } else {
        const int bit = col * bits;
        c = (byte_at(base + static_cast<std::size_t>(bit / 8)) >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      }
      std::uint8_t& pixel = dst[x + col];
      switch (op) {
        case DrawOp::Pset: pixel = static_cast<std::uint8_t>(c & mask); break;
        case DrawOp::Preset: pixel = static_cast<std::uint8_t>(~c & mask); break;
        case DrawOp::And: pixel = static_cast<std::uint8_t>(pixel & c & mask); break;
        case DrawOp::Or: pixel = static_cast<std::uint8_t>((pixel | c) & mask); break;
        case DrawOp::Xor: pixel = static_cast<std::uint8_t>((pixel ^ c) & mask); break;
      }
    }
  }
  return PaintStatus::Ok;
}

}  // namespace pc
