#include "console/frontends/terminal_paint.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "console/cp437.h"

namespace pc {
namespace {

// ANSI colour numbers of the PC's eight base colours in PC order: black, blue, green,
// cyan, red, magenta, brown, light grey. Brown is ANSI's yellow (dark yellow on screen).
constexpr std::array<int, 8> kAnsiOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};
// The attribute byte: bit 7 blink, bits 6-4 background, bits 3-0 foreground.
constexpr std::uint8_t kBlinkBit = 0x80;

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kClearPage = "\x1b[0m\x1b[2J";
// The upper half block: its foreground is the upper pixel, its background the lower.
constexpr char32_t kUpperHalfBlock = U'\u2580';
// Half-block pixels: two a cell down, one across.
constexpr int kHalfBlockRows = kMinTerminalRows * 2;
// In the scaled picture a pixel of colour 0 counts this many times less than one of a
// drawing, so that a line one pixel thick stays visible among the background.
constexpr int kBackgroundWeight = 8;

void AppendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int NearestPcColour(Rgb rgb) {
  int best = 0;
  int best_distance = INT_MAX;
  for (int i = 0; i < 16; ++i) {
    const int d = Distance(rgb, PcColorRgb(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The 256-colour palette: a 6 x 6 x 6 cube from 16 and 24 greys from 232.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

int Nearest256(Rgb rgb) {
  const int r = NearestCubeLevel(rgb.r);
  const int g = NearestCubeLevel(rgb.g);
  const int b = NearestCubeLevel(rgb.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[r]), static_cast<std::uint8_t>(kCubeLevels[g]),
                 static_cast<std::uint8_t>(kCubeLevels[b])};
  const int average = (rgb.r + rgb.g + rgb.b) / 3;
  const int grey_index = std::clamp((average - 8 + 5) / 10, 0, 23);
  const auto grey_level = static_cast<std::uint8_t>(8 + grey_index * 10);
  const Rgb grey{grey_level, grey_level, grey_level};
  if (Distance(rgb, grey) < Distance(rgb, cube)) return 232 + grey_index;
  return 16 + 36 * r + 6 * g + b;
}

void AppendColour(std::string& out, Rgb rgb, bool foreground, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::TrueColor:
      out += foreground ? "38;2;" : "48;2;";
      out += std::to_string(rgb.r) + ';' + std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
      return;
    case ColorDepth::Palette256:
      out += foreground ? "38;5;" : "48;5;";
      out += std::to_string(Nearest256(rgb));
      return;
    case ColorDepth::Ansi16: {
      const int pc = NearestPcColour(rgb);
      const int base = foreground ? (pc < 8 ? 30 : 90) : (pc < 8 ? 40 : 100);
      out += std::to_string(base + kAnsiOfPcColour[pc & 7]);
      return;
    }
  }
}

// The colour most of a box of pixels has, colour 0 counting less.
Rgb BoxColour(const RgbImage& picture, int x0, int x1, int y0, int y1, Rgb background) {
  struct Count {
    Rgb rgb;
    int weight;
  };
  std::vector<Count> counts;
  x1 = std::max(x1, x0 + 1);
  y1 = std::max(y1, y0 + 1);
  for (int y = y0; y < y1 && y < picture.height_px; ++y) {
    for (int x = x0; x < x1 && x < picture.width_px; ++x) {
      const Rgb rgb = picture.At(x, y);
      const int weight = rgb == background ? 1 : kBackgroundWeight;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const Count& c) { return c.rgb == rgb; });
      if (it == counts.end()) {
        counts.push_back({rgb, weight});
      } else {
        it->weight += weight;
      }
    }
  }
  if (counts.empty()) return background;
  return std::max_element(counts.begin(), counts.end(),
                          [](const Count& a, const Count& b) { return a.weight < b.weight; })
      ->rgb;
}

bool IsBlankGlyph(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }

}  // namespace

ColorDepth ColorDepthFor(std::string_view colorterm, std::string_view term) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColorDepth::TrueColor;
  if (term.find("256color") != std::string_view::npos) return ColorDepth::Palette256;
  if (term.find("direct") != std::string_view::npos) return ColorDepth::TrueColor;
  return ColorDepth::Ansi16;
}

std::string AnsiAttribute(std::uint8_t attr) {
  return SgrColors(PcColorRgb(attr & 0x0F), PcColorRgb((attr >> 4) & 0x07),
                   attr & kBlinkBit ? Blink::On : Blink::Off, ColorDepth::Ansi16);
}

std::string SgrColors(Rgb foreground, Rgb background, Blink blink, ColorDepth depth) {
  std::string out = "\x1b[0;";
  if (blink == Blink::On) out += "5;";
  AppendColour(out, foreground, /*foreground=*/true, depth);
  out += ';';
  AppendColour(out, background, /*foreground=*/false, depth);
  out += 'm';
  return out;
}

void TerminalPainter::SetTerminalSize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  valid_ = false;
}

std::string TerminalPainter::Notice() {
  if (valid_ && kind_ == Shown::Notice) return {};
  valid_ = true;
  kind_ = Shown::Notice;
  std::string out = kHideCursor;
  out += kClearPage;
  out += "\x1b[1;1H";
  out += "The terminal is too small: " + std::to_string(cols_) + " \u00d7 " + std::to_string(rows_) + ".";
  out += "\x1b[2;1H";
  out += "The lesson needs 80 \u00d7 25 and goes on when it fits.";
  return out;
}

std::string TerminalPainter::Emit(const Frame& frame, int cols, bool full, std::array<int, 2> cursor,
                                  CursorShown cursor_shown) {
  std::string out = kHideCursor;  // no cursor flying over the cells while they are drawn
  if (full) out += kClearPage;
  int at_row = 0;  // where the terminal's cursor stands after the last cell drawn
  int at_col = 0;
  std::optional<TermCell> colours;
  for (int row = 1; row <= kMinTerminalRows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const TermCell& cell = frame[row - 1][col - 1];
      TermCell& shown = shown_[row - 1][col - 1];
      if (!full && shown == cell) continue;
      if (row != at_row || col != at_col) AppendCursorTo(out, top() + row, left() + col);
      if (!colours || colours->fg != cell.fg || colours->bg != cell.bg || colours->blink != cell.blink) {
        out += SgrColors(cell.fg, cell.bg, cell.blink, depth_);
        colours = cell;
      }
      AppendUtf8(out, cell.glyph);
      shown = cell;
      at_row = row;
      at_col = col + 1;
    }
  }
  AppendCursorTo(out, top() + cursor[0], left() + cursor[1]);
  if (cursor_shown == CursorShown::Yes) out += kShowCursor;
  valid_ = true;
  return out;
}

std::string TerminalPainter::Update(const TextScreen& screen) {
  if (too_small()) return Notice();
  const bool full = !valid_ || kind_ != Shown::Text || screen.width_cols() != shown_width_cols_;
  if (!full && screen.change_count() == shown_change_count_) return {};
  Frame frame{};
  const int cols = std::min(screen.width_cols(), kMinTerminalCols);
  for (int row = 1; row <= kMinTerminalRows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell cell = screen.cell(row, col);
      frame[row - 1][col - 1] = {Cp437ToUnicode(cell.ch), PcColorRgb(cell.attr & 0x0F),
                                 PcColorRgb((cell.attr >> 4) & 0x07),
                                 cell.attr & kBlinkBit ? Blink::On : Blink::Off};
    }
  }
  std::string out = Emit(frame, cols, full, {screen.cursor_row(), screen.cursor_col()},
                         screen.cursor_visible() ? CursorShown::Yes : CursorShown::No);
  kind_ = Shown::Text;
  shown_change_count_ = screen.change_count();
  shown_width_cols_ = screen.width_cols();
  return out;
}

std::string TerminalPainter::Update(const GraphicsPicture& graphics) {
  if (too_small()) return Notice();
  const bool full = !valid_ || kind_ != Shown::HalfBlocks;
  const RgbImage& picture = graphics.picture;
  const int width = std::max(picture.width_px, 1);
  const int height = std::max(picture.height_px, 1);
  Frame frame{};
  for (int row = 0; row < kMinTerminalRows; ++row) {
    const int y0 = 2 * row * height / kHalfBlockRows;
    const int y1 = (2 * row + 1) * height / kHalfBlockRows;
    const int y2 = (2 * row + 2) * height / kHalfBlockRows;
    for (int col = 0; col < kMinTerminalCols; ++col) {
      const int x0 = col * width / kMinTerminalCols;
      const int x1 = (col + 1) * width / kMinTerminalCols;
      const Rgb upper = BoxColour(picture, x0, x1, y0, y1, graphics.background);
      const Rgb lower = BoxColour(picture, x0, x1, y1, y2, graphics.background);
      frame[row][col] = upper == lower ? TermCell{U' ', upper, lower, Blink::Off}
                                       : TermCell{kUpperHalfBlock, upper, lower, Blink::Off};
    }
  }
  // Text from the character grid, in the colour it was drawn in.
  const DisplayMode& mode = graphics.mode;
  const int grid_cols = std::min(graphics.grid.width_cols(), TextScreen::kMaxCols);
  for (int row = 1; row <= std::min(mode.text_rows, TextScreen::kRows); ++row) {
    for (int col = 1; col <= grid_cols; ++col) {
      const Cell cell = graphics.grid.cell(row, col);
      if (IsBlankGlyph(cell.ch)) continue;
      const int x0 = (col - 1) * mode.cell_width_px;
      const int y0 = (row - 1) * mode.cell_height_px;
      std::optional<Rgb> ink;
      for (int y = y0; y < y0 + mode.cell_height_px && y < picture.height_px && !ink; ++y) {
        for (int x = x0; x < x0 + mode.cell_width_px && x < picture.width_px; ++x) {
          if (picture.At(x, y) != graphics.background) {
            ink = picture.At(x, y);
            break;
          }
        }
      }
      if (!ink) continue;  // drawn in colour 0: nothing shows
      const int term_row = (y0 + mode.cell_height_px / 2) * kMinTerminalRows / height;
      const int term_col = (x0 + mode.cell_width_px / 2) * kMinTerminalCols / width;
      if (term_row >= kMinTerminalRows || term_col >= kMinTerminalCols) continue;
      frame[term_row][term_col] = {Cp437ToUnicode(cell.ch), *ink, graphics.background, Blink::Off};
    }
  }
  kind_ = Shown::HalfBlocks;
  bool changed = full;
  for (int row = 0; row < kMinTerminalRows && !changed; ++row) changed = frame[row] != shown_[row];
  if (!changed) return {};
  return Emit(frame, kMinTerminalCols, full, {1, 1}, CursorShown::No);
}

std::string TerminalPainter::UpdateSixel(const GraphicsPicture& graphics) {
  if (too_small()) return Notice();
  const bool full = !valid_ || kind_ != Shown::Sixel;
  if (!full && graphics.picture.pixels == shown_sixel_) return {};
  std::string out = kHideCursor;
  if (full) out += kClearPage;
  AppendCursorTo(out, top() + 1, left() + 1);
  out += SixelImage(graphics.picture);
  AppendCursorTo(out, top() + 1, left() + 1);
  shown_sixel_ = graphics.picture.pixels;
  kind_ = Shown::Sixel;
  valid_ = true;
  return out;
}

std::optional<std::array<int, 2>> TerminalPainter::ScreenCellAt(int term_row, int term_col,
                                                                int grid_cols) const {
  if (too_small()) return std::nullopt;
  const int row = term_row - top();
  int col = term_col - left();
  if (row < 1 || row > kMinTerminalRows || col < 1 || col > kMinTerminalCols) return std::nullopt;
  const bool text = kind_ == Shown::Text || kind_ == Shown::Nothing;
  if (text) {
    if (col > grid_cols) return std::nullopt;
  } else if (grid_cols > 0 && grid_cols < kMinTerminalCols) {
    // A narrower grid spread over the 80 cells of the picture.
    col = (col - 1) * grid_cols / kMinTerminalCols + 1;
  }
  return std::array<int, 2>{row, col};
}

std::string SixelImage(const RgbImage& picture) {
  constexpr std::size_t kMaxRegisters = 256;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> index(picture.pixels.size());
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const Rgb rgb = picture.pixels[i];
    auto it = std::find(palette.begin(), palette.end(), rgb);
    if (it == palette.end() && palette.size() < kMaxRegisters) {
      palette.push_back(rgb);
      it = palette.end() - 1;
    } else if (it == palette.end()) {
      it = std::min_element(palette.begin(), palette.end(),
                            [&](Rgb a, Rgb b) { return Distance(a, rgb) < Distance(b, rgb); });
    }
    index[i] = static_cast<std::uint8_t>(it - palette.begin());
  }
  std::string out = "\x1bPq\"1;1;" + std::to_string(picture.width_px) + ';' + std::to_string(picture.height_px);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Colour registers in percent.
    out += '#' + std::to_string(i) + ";2;" + std::to_string(palette[i].r * 100 / 255) + ';' +
           std::to_string(palette[i].g * 100 / 255) + ';' + std::to_string(palette[i].b * 100 / 255);
  }
  const auto w = static_cast<std::size_t>(std::max(picture.width_px, 0));
  std::vector<char> line(w);
  for (int band = 0; band < picture.height_px; band += 6) {
    bool first = true;
    for (std::size_t colour = 0; colour < palette.size(); ++colour) {
      bool used = false;
      for (std::size_t x = 0; x < w; ++x) {
        int bits = 0;
        for (int dy = 0; dy < 6 && band + dy < picture.height_px; ++dy) {
          if (index[static_cast<std::size_t>(band + dy) * w + x] == colour) bits |= 1 << dy;
        }
        line[x] = static_cast<char>(63 + bits);
        used = used || bits != 0;
      }
      if (!used) continue;
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(colour);
      for (std::size_t x = 0; x < w;) {
        std::size_t run = 1;
        while (x + run < w && line[x + run] == line[x]) ++run;
        if (run > 3) {
          out += '!' + std::to_string(run) + line[x];
        } else {
          out.append(run, line[x]);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace pc
