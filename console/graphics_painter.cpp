#include "console/graphics_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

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
// A figure's colour takes five digits and a sign; the colours of a fill four digits.
constexpr std::int64_t kMacroColorLimit = 99999;
constexpr std::int64_t kMacroFillLimit = 9999;
// The colour numbers a point, line, circle or fill takes, whatever the mode.
constexpr int kLastColorNumber = 255;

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

int GraphicsPainter::Nearest(int color) const {
  return std::clamp(color, 0, std::max(bitmap_.colors, 1) - 1);
}

bool GraphicsPainter::ColorNumber(int color) { return color >= 0 && color <= kLastColorNumber; }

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
  macro_.color = c;
  x_ = x;
  y_ = y;
}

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
  // Whether a setting is left empty: a ";" stands where its number would.
  bool EmptySetting() {
    std::size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    return at < text_.size() && text_[at] == ';';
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
      status = limit == kMacroNumberLimit ? PaintStatus::Overflow : PaintStatus::BadArgument;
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
        // A, TA and C left empty before a ";" set 0.
        std::int64_t n = 0;
        if (!reader.EmptySetting() && !reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < 0 || n > 3) return PaintStatus::BadArgument;
        macro_.angle_deg = static_cast<int>(n * 90);
        macro_.angle_by_turn = false;
        break;
      }
      case 'T': {
        if (!reader.Peek('A')) return PaintStatus::BadArgument;
        reader.Next();
        std::int64_t n = 0;
        if (!reader.EmptySetting() && !reader.Number(kMacroNumberLimit, n, status)) return status;
        if (n < -360 || n > 360) return PaintStatus::BadArgument;
        macro_.angle_deg = static_cast<int>(n);
        macro_.angle_by_turn = true;
        break;
      }
      case 'C': {
        // Any colour number is taken, and drawn by the bits the mode has.
        std::int64_t n = 0;
        if (!reader.EmptySetting() && !reader.Number(kMacroColorLimit, n, status)) return status;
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
        if (!reader.Number(kMacroFillLimit, fill, status)) return status;
        if (!reader.Peek(',')) return PaintStatus::BadArgument;
        reader.Next();
        if (!reader.Number(kMacroFillLimit, border, status)) return status;
        if (fill < 0 || border < 0) return PaintStatus::BadArgument;
        // Colours beyond the mode's last are its last, as in a fill of its own; the
        // fill colour becomes the colour of the moves that follow.
        macro_.color = Nearest(static_cast<int>(fill));
        Fill(x_, y_, macro_.color, Nearest(static_cast<int>(border)));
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
