// The graphics macro language: the figure strings of the draw command.
#include "console/painter/graphics_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "console/painter/painter_limits.h"

namespace pc {
namespace {

// The graphics layer keeps positions in 16-bit words; a figure whose position runs
// further than this is an overflow rather than a line of a billion pixels.
constexpr std::int64_t kPositionLimit = 1'000'000'000;
// The coordinates of an absolute M move: four digits and a sign.
constexpr std::int64_t kMoveCoordinateLimit = 9999;
// A figure's colour takes five digits and a sign; the colours of a fill four digits.
constexpr std::int64_t kMacroColorLimit = 99999;
constexpr std::int64_t kMacroFillLimit = 9999;

}  // namespace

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

}  // namespace pc
