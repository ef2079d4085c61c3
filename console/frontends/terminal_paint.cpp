/*
 * Composes the strings of characters and escape sequences that make a terminal show a text screen,
 * a graphics picture or a notice that the terminal is too small; the caller sends them. An Update
 * lays out a frame of one entry per terminal cell, and Emit compares it with the cells drawn last
 * and outputs the differences. Pictures become symbols inside the frame, or a pixel image appended
 * after it. The record of what is shown is brought up to date while the string is built, so a
 * string that is dropped leaves that record wrong. A new terminal size or another kind of content
 * forces a full redraw, and ScreenCellAt reads the layout stored by the last Update.
 */
#include "console/frontends/terminal_paint.h"

#include "console/font.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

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
// Deletes the images a terminal of the kitty protocol keeps above its text.
constexpr const char* kDeleteImages = "\x1b_Ga=d\x1b\\";
// The marks of a row of the screen that a 24-row view hides: up and down triangles.
constexpr std::uint8_t kRowAboveMark = 0x1E;
constexpr std::uint8_t kRowBelowMark = 0x1F;

// Rows and columns count from 1, as in the terminal's own cursor addressing.
void AppendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

// The squared distance orders colours as the true one would and needs no root. Its largest value,
// 3 * 255 * 255 = 195075, fits an int easily.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest of the first `count` PC colours.
int NearestPcColour(Rgb rgb, int count = 16) {
  int best = 0;
  int best_distance = INT_MAX;
  for (int i = 0; i < count; ++i) {
    const int d = Distance(rgb, PcColorRgb(i));
    // Strictly less, so of two equally near colours the lower number wins. A count of 8 keeps the
    // search to the base colours.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The 256-colour palette: a 6 x 6 x 6 cube from 16 and 24 greys from 232.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The levels are unevenly spaced, so the nearest is searched for, not computed: 47 goes to level 0
// and 48 to level 95. A tie such as 115, 20 away from both 95 and 135, keeps the lower level.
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
  // The greys run 8, 18, ... 238, and the added 5 rounds to the nearest: an average of 128 gives
  // (128 - 8 + 5) / 10 = 12, which is level 128 again. The clamp holds white, which would give 25,
  // to the last grey.
  const int grey_index = std::clamp((average - 8 + 5) / 10, 0, 23);
  const auto grey_level = static_cast<std::uint8_t>(8 + grey_index * 10);
  const Rgb grey{grey_level, grey_level, grey_level};
  // The grey is taken only when strictly nearer. For 128,128,128 the cube offers 135 (distance
  // 147) and the greys 128 (distance 0), so the result is 232 + 12 = 244; white matches the cube
  // exactly and gives 16 + 180 + 30 + 5 = 231.
  if (Distance(rgb, grey) < Distance(rgb, cube)) return 232 + grey_index;
  return 16 + 36 * r + 6 * g + b;
}

// Appends only the parameters of a colour; SgrColors writes the start of the sequence, the
// separators and the final letter around them.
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
      // The bright half of the palette has codes of its own, 60 above the base ones. PC colour 12
      // is ANSI colour 1 made bright: 90 + 1 = 91 as foreground, 100 + 1 = 101 as background.
      const int base = foreground ? (pc < 8 ? 30 : 90) : (pc < 8 ? 40 : 100);
      out += std::to_string(base + kAnsiOfPcColour[pc & 7]);
      return;
    }
    case ColorDepth::Ansi8: {
      // A bright foreground as the bold form of its base colour.
      const int pc = foreground ? NearestPcColour(rgb) : NearestPcColour(rgb, 8);
      // PC colour 14 becomes "1;33". The bold stays in force until a reset, which SgrColors puts
      // at the head of its sequences. A background has no such bright form, hence its search among
      // eight colours only.
      if (pc >= 8) out += "1;";
      out += std::to_string((foreground ? 30 : 40) + kAnsiOfPcColour[pc & 7]);
      return;
    }
    case ColorDepth::None:
      return;
  }
}

// The weights add up to 10, so the result runs from 0 to 2550; it serves only to compare two
// colours.
int Luma(Rgb rgb) { return 3 * rgb.r + 6 * rgb.g + rgb.b; }

// Breaks `text` into lines of at most `width` characters at its blanks (a word longer
// than that is cut).
std::vector<std::string> Wrapped(const std::string& text, int width, const GlyphTable& glyphs) {
  // Lines are kept as code points until the end, so that a character of several bytes, such as the
  // multiplication sign of the notice, counts as one column. One empty line is there from the
  // start, as flush_word writes to the last one.
  std::vector<std::u32string> lines(1);
  std::u32string word;
  std::size_t pos = 0;
  auto flush_word = [&] {
    // A pass places the word, cuts a full line off it, or opens a new line for it. This ends only
    // if width is at least 1: with 0 the cut would take nothing, again and again. At width 10 a
    // word of 12 letters fills one line and leaves 2 letters for the next.
    while (!word.empty()) {
      std::u32string& line = lines.back();
      // The blank that joins the word to the line takes one column. On a full line the room is -1,
      // which is why the sizes are compared as signed numbers.
      const int room = width - static_cast<int>(line.size()) - (line.empty() ? 0 : 1);
      if (static_cast<int>(word.size()) <= room) {
        if (!line.empty()) line += U' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, static_cast<std::size_t>(width));
        word.erase(0, static_cast<std::size_t>(width));
        // Adding a line can move the vector's storage and leave `line` dangling, so this comes
        // after its last use.
        lines.emplace_back();
      } else {
        lines.emplace_back();
      }
    }
  };
  while (pos < text.size()) {
    const std::optional<char32_t> c = DecodeUtf8(text, pos);
    if (!c) {
      // Steps over a byte that does not decode, so that the loop gets on.
      ++pos;
      continue;
    }
    if (*c == U' ') {
      flush_word();
    } else {
      word += *c;
    }
  }
  flush_word();
  std::vector<std::string> out;
  for (const std::u32string& line : lines) {
    if (line.empty()) continue;
    std::string bytes;
    for (char32_t c : line) glyphs.Append(bytes, c);
    out.push_back(std::move(bytes));
  }
  return out;
}

// In code page 437 these three codes have an empty glyph, so a cell holding one shows nothing but
// its background.
bool IsBlankGlyph(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 0xFF; }

}  // namespace

// The evidence is taken in order of weight: what COLORTERM promises, then a "direct" in the
// terminal's name, then the described number of colours. Without a description the name alone
// decides, with 16 colours as the fallback. Eight described colours give Ansi16 for "xterm" but
// Ansi8 for a name outside the list; a count below 8, negative ones included, gives None.
ColorDepth ColorDepthFor(std::string_view colorterm, std::string_view term,
                         std::optional<int> described_colors) {
  if (colorterm == "truecolor" || colorterm == "24bit") return ColorDepth::TrueColor;
  if (term.find("direct") != std::string_view::npos) return ColorDepth::TrueColor;
  if (!described_colors) {
    return term.find("256color") != std::string_view::npos ? ColorDepth::Palette256 : ColorDepth::Ansi16;
  }
  const int colors = *described_colors;
  if (colors >= (1 << 24)) return ColorDepth::TrueColor;
  if (colors >= 256) return ColorDepth::Palette256;
  if (colors >= 16) return ColorDepth::Ansi16;
  if (colors < 8) return ColorDepth::None;
  // Described with eight, these show the bright colours of the ANSI palette as well.
  for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "linux", "putty", "konsole", "gnome"}) {
    if (term.starts_with(family)) return ColorDepth::Ansi16;
  }
  return ColorDepth::Ansi8;
}

// For 0x9F the foreground is 15, the background 1 and blink is on, which gives the parameters
// "0;5;97;44". The colours go through RGB and come back to the same PC numbers, because a palette
// colour is at distance 0 from itself.
std::string AnsiAttribute(std::uint8_t attr) {
  return SgrColors(PcColorRgb(attr & 0x0F), PcColorRgb((attr >> 4) & 0x07),
                   attr & kBlinkBit ? Blink::On : Blink::Off, ColorDepth::Ansi16);
}

// The leading 0 resets whatever the previous cell set (bold, blink, reverse), so a sequence stands
// on its own and can follow any other.
std::string SgrColors(Rgb foreground, Rgb background, Blink blink, ColorDepth depth) {
  if (depth == ColorDepth::None) {
    // Without colours a light background, a menu bar's, shows in reverse video.
    std::string out = "\x1b[0";
    if (blink == Blink::On) out += ";5";
    if (Luma(background) > Luma(foreground)) out += ";7";
    return out + 'm';
  }
  std::string out = "\x1b[0;";
  if (blink == Blink::On) out += "5;";
  AppendColour(out, foreground, /*foreground=*/true, depth);
  out += ';';
  AppendColour(out, background, /*foreground=*/false, depth);
  out += 'm';
  return out;
}


// The cell's size in pixels counts as well, since GraphicsArea derives the picture's shape from
// it. Repeating the same values changes nothing and costs no redraw.
void TerminalPainter::SetTerminalSize(int rows, int cols, int cell_width_px, int cell_height_px) {
  if (rows == rows_ && cols == cols_ && cell_width_px == cell_width_px_ && cell_height_px == cell_height_px_) return;
  rows_ = rows;
  cols_ = cols;
  cell_width_px_ = cell_width_px;
  cell_height_px_ = cell_height_px;
  valid_ = false;
}

std::string TerminalPainter::Notice() {
  // Once shown, the notice is not sent again. The size it names stays right because
  // SetTerminalSize clears valid_ on a change.
  if (valid_ && kind_ == Shown::Notice) return {};
  valid_ = true;
  // The cells recorded in shown_ are left alone here: the next Update finds another kind on show
  // and redraws in full, which resets them.
  kind_ = Shown::Notice;
  std::string out = kHideCursor;
  out += kClearPage;
  if (look_.pictures == PictureKind::Kitty) out += kDeleteImages;
  const std::string times = " \u00d7 ";
  std::vector<std::string> lines =
      Wrapped("The terminal is too small: " + std::to_string(cols_) + times + std::to_string(rows_) + ".",
              std::max(cols_, 1), look_.glyphs);
  for (std::string& line : Wrapped("The lesson needs " + std::to_string(kMinTerminalCols) + times +
                                       std::to_string(kMinTerminalRows) + " and goes on when it fits.",
                                   std::max(cols_, 1), look_.glyphs)) {
    lines.push_back(std::move(line));
  }
  // Lines that do not fit the terminal's height are left out.
  for (int i = 0; i < static_cast<int>(lines.size()) && i < rows_; ++i) {
    AppendCursorTo(out, i + 1, 1);
    out += lines[static_cast<std::size_t>(i)];
  }
  return out;
}

// `frame` holds rows_ * cols_ cells, row after row, and `cursor` is a row and column of the
// terminal. Afterwards shown_ equals the frame; recording what kind of content it was is left to
// the caller.
std::string TerminalPainter::Emit(const Frame& frame, bool full, std::array<int, 2> cursor,
                                  CursorShown cursor_shown) {
  std::string out = kHideCursor;  // no cursor flying over the cells while they are drawn
  // A record of another size cannot be compared cell by cell, so it forces a full redraw too.
  if (full || shown_.size() != frame.size()) {
    full = true;
    out += kClearPage;
    if (look_.pictures == PictureKind::Kitty) out += kDeleteImages;
    shown_.assign(frame.size(), TermCell{});
  }
  // Row 0 matches no cell, so the first cell drawn gets an explicit cursor move.
  int at_row = 0;  // where the terminal's cursor stands after the last cell drawn
  int at_col = 0;
  bool colours_set = false;  // the colours in force are those of `colours`
  TermCell colours;
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * cols_ + (col - 1));
      const TermCell& cell = frame[i];
      TermCell& shown = shown_[i];
      // Three kinds of cell need no output: one under an image, where a character would wipe out
      // part of the picture; an empty one just after the page was cleared; and one that already
      // shows the right thing. They are recorded all the same, so that the next comparison starts
      // from this frame.
      if (cell.kind == TermCell::Kind::UnderImage || (full && cell.kind == TermCell::Kind::Cleared) ||
          (!full && shown == cell)) {
        shown = cell;
        continue;
      }
      // Writing a character moves the terminal's cursor one column on, so a stretch of
      // neighbouring cells needs only one move at its start.
      if (row != at_row || col != at_col) AppendCursorTo(out, row, col);
      if (cell.kind == TermCell::Kind::Cleared) {
        out += "\x1b[0m ";
        // The reset above dropped the colours in force, so the next drawn cell has to send its own
        // even if they equal `colours`.
        colours_set = false;
      } else {
        if (!colours_set || colours.fg != cell.fg || colours.bg != cell.bg || colours.blink != cell.blink) {
          out += SgrColors(cell.fg, cell.bg, cell.blink, look_.depth);
          colours = cell;
          colours_set = true;
        }
        look_.glyphs.Append(out, cell.glyph);
      }
      shown = cell;
      at_row = row;
      // After the last column this is cols_ + 1, which no cell has, so the next row begins with a
      // cursor move. That matters because kTakeOverScreen turns the terminal's wrapping off.
      at_col = col + 1;
    }
  }
  AppendCursorTo(out, cursor[0], cursor[1]);
  if (cursor_shown == CursorShown::Yes) out += kShowCursor;
  valid_ = true;
  return out;
}

std::string TerminalPainter::Update(const TextScreen& screen) {
  if (too_small()) return Notice();
  // A change of width needs a full redraw as well: the cells kept in last_cells_ would belong to
  // another layout.
  bool full = !valid_ || kind_ != Shown::Text || screen.width_cols() != shown_width_cols_;
  if (!full && screen.change_count() == shown_change_count_) return {};
  const int cols = std::min(screen.width_cols(), kMinTerminalCols);
  auto term_cell_of = [&](int row, int col) {
    const Cell cell = screen.cell(row, col);
    return TermCell{look_.glyphs.Unicode(cell.ch), PcColorRgb(cell.attr & 0x0F), PcColorRgb((cell.attr >> 4) & 0x07),
                    cell.attr & kBlinkBit ? Blink::On : Blink::Off, TermCell::Kind::Drawn};
  };

  auto row_holds = [&](int row) {
    for (int col = 1; col <= cols; ++col) {
      if (!IsBlankGlyph(screen.cell(row, col).ch)) return true;
    }
    return false;
  };
  // A view of 24 rows keeps the cursor's row in view, else the one of the first and
  // last rows that holds something, else the row being written.
  int first = 1;
  if (view_rows() < TextScreen::kRows) {
    // When none of the rules below decides, the view stays where it was instead of jumping.
    first = view_first_;
    const int cursor = screen.cursor_row();
    const bool top_holds = row_holds(1);
    const bool bottom_holds = row_holds(TextScreen::kRows);
    if (cursor == 1 || cursor == TextScreen::kRows) {
      first = cursor == 1 ? 1 : 2;
    } else if (top_holds != bottom_holds) {
      first = bottom_holds ? 2 : 1;
    } else if (!full && kind_ == Shown::Text) {
      // Compares a row with the cells saved by the previous text Update; the branch's condition
      // makes sure that the text screen is what was shown last. If both outer rows changed, or
      // neither did, the view stays.
      auto row_changed = [&](int row) {
        for (int col = 1; col <= cols; ++col) {
          if (!(screen.cell(row, col) == last_cells_[static_cast<std::size_t>((row - 1) * kMinTerminalCols + col - 1)])) {
            return true;
          }
        }
        return false;
      };
      const bool last_written = row_changed(TextScreen::kRows);
      const bool first_written = row_changed(1);
      if (last_written != first_written) first = last_written ? 2 : 1;
    }
    // Moving the view shifts its rows by one on the terminal, so everything is drawn again.
    if (first != view_first_) full = true;
  }
  view_first_ = first;
  last_cells_.resize(static_cast<std::size_t>(TextScreen::kRows * kMinTerminalCols));
  // Saves the whole screen, the hidden row included, because a change in that row can decide the
  // next view. The stride is kMinTerminalCols even when the screen is narrower.
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      last_cells_[static_cast<std::size_t>((row - 1) * kMinTerminalCols + col - 1)] = screen.cell(row, col);
    }
  }

  Frame frame(static_cast<std::size_t>(rows_ * cols_));
  const int last = first + view_rows() - 1;
  for (int row = first; row <= last; ++row) {
    // The view's first row lands just below the margin top(): with first = 2, screen row 2 goes to
    // terminal row top() + 1.
    for (int col = 1; col <= cols; ++col) At(frame, top() + row - first + 1, left() + col) = term_cell_of(row, col);
  }
  // The mark of a hidden row that holds something, beside the screen when there is
  // room, else over its last column.
  if (view_rows() < TextScreen::kRows) {
    // The view is one row short of the screen, so exactly one outer row is hidden: the last when
    // the view starts at 1, else the first.
    const int hidden = first == 1 ? TextScreen::kRows : 1;
    if (row_holds(hidden)) {
      const int mark_col = cols_ > kMinTerminalCols ? left() + kMinTerminalCols + 1 : kMinTerminalCols;
      const int mark_row = hidden == 1 ? 1 : rows_;
      At(frame, mark_row, mark_col) = {look_.glyphs.Unicode(hidden == 1 ? kRowAboveMark : kRowBelowMark),
                                       PcColorRgb(0), PcColorRgb(7), Blink::Off, TermCell::Kind::Drawn};
    }
  }
  const int cursor_row = screen.cursor_row();
  // A cursor outside the view is not shown; the row 1 passed for it then is merely a position the
  // terminal has.
  const bool cursor_in_view = cursor_row >= first && cursor_row <= last;
  std::string out = Emit(frame, full,
                         {cursor_in_view ? top() + cursor_row - first + 1 : 1, left() + screen.cursor_col()},
                         screen.cursor_visible() && cursor_in_view ? CursorShown::Yes : CursorShown::No);
  kind_ = Shown::Text;
  shown_change_count_ = screen.change_count();
  shown_width_cols_ = screen.width_cols();
  return out;
}

// Finds the largest 4:3 area in cells. From cols * cw : rows * ch = 4 : 3 follows cols = rows * ch
// * 4 / (cw * 3), and the added half divisor rounds it. With 8 x 16 cells and 24 free rows that is
// (1536 + 12) / 24 = 64 columns. If the width is the limit, the rows follow from it: 80 columns
// give (1920 + 32) / 64 = 30 rows.
TerminalPainter::Area TerminalPainter::GraphicsArea(int grid_cols) const {
  const bool image = look_.pictures == PictureKind::Sixel || look_.pictures == PictureKind::Kitty ||
                     look_.pictures == PictureKind::Iterm;
  // An image leaves the last row free: one that reached it would scroll the terminal.
  const int room_rows = image ? rows_ - 1 : rows_;
  const long cw = cell_width_px();
  const long ch = cell_height_px();
  Area area;
  area.rows = room_rows;
  area.cols = static_cast<int>((area.rows * ch * 4 + cw * 3 / 2) / (cw * 3));
  if (area.cols > cols_) {
    area.cols = cols_;
    area.rows = std::min(room_rows, static_cast<int>((area.cols * cw * 3 + ch * 2) / (ch * 4)));
  }
  // Symbols keep the grid's text one character a cell, a little wider than 4:3 if need be.
  if (!image) area.cols = std::max(area.cols, std::min(cols_, grid_cols));
  area.rows = std::max(area.rows, 1);
  area.cols = std::max(area.cols, 1);
  // Centres the area in cells counted from 1; an odd cell left over goes below or to the right. An
  // area 77 wide on 80 columns starts at column 2.
  area.top = (room_rows - area.rows) / 2 + 1;
  area.left = (cols_ - area.cols) / 2 + 1;
  return area;
}

// Fills the whole terminal with the picture's background, so that the margins around the picture
// match it.
TerminalPainter::Frame TerminalPainter::Backdrop(Rgb background) const {
  return Frame(static_cast<std::size_t>(rows_ * cols_),
               TermCell{U' ', background, background, Blink::Off, TermCell::Kind::Drawn});
}

namespace {

// Calls `each(x, y)` for the pixels of a character of the grid on the picture that its
// glyph sets.
template <typename Each>
void ForGlyphPixels(const GraphicsPicture& graphics, int row, int col, std::uint8_t ch, Each each) {
  // `each` returns whether to go on: false ends the walk over the whole character, not just over
  // the current row.
  const DisplayMode& mode = graphics.mode;
  const Font& font = FontForHeight(mode.cell_height_px);
  const int x0 = (col - 1) * mode.cell_width_px;
  const int y0 = (row - 1) * mode.cell_height_px;
  const int rows = std::min(mode.cell_height_px, font.height_px());
  for (int y = 0; y < rows && y0 + y < graphics.picture.height_px; ++y) {
    for (int x = 0; x < mode.cell_width_px && x0 + x < graphics.picture.width_px; ++x) {
      // Spreads the font's columns over the cell: with a font 8 pixels wide and a cell of 16, x =
      // 0 and 1 both read column 0, and x = 14 and 15 read column 7. The outer min keeps the index
      // inside the glyph.
      const int glyph_col = std::min(x * Font::kWidthPx / std::max(mode.cell_width_px, 1), Font::kWidthPx - 1);
      if (font.PixelSet(ch, y, glyph_col) && !each(x0 + x, y0 + y)) return;
    }
  }
}

}  // namespace

// The grid knows the characters and the picture knows their colours, so the two are combined: a
// character's ink is the first pixel of its glyph that differs from the background. The result
// runs row by row and left to right, an order DrawGrid relies on to find its runs.
std::vector<TerminalPainter::GridText> TerminalPainter::TextOnPicture(const GraphicsPicture& graphics) {
  const RgbImage& picture = graphics.picture;
  std::vector<GridText> text;
  const int grid_cols = std::min(graphics.grid.width_cols(), TextScreen::kMaxCols);
  for (int row = 1; row <= std::min(graphics.mode.text_rows, TextScreen::kRows); ++row) {
    for (int col = 1; col <= grid_cols; ++col) {
      const Cell cell = graphics.grid.cell(row, col);
      if (IsBlankGlyph(cell.ch)) continue;
      // The colour of the glyph's pixels; none when drawn in colour 0, and nothing shows.
      std::optional<Rgb> ink;
      ForGlyphPixels(graphics, row, col, cell.ch, [&](int x, int y) {
        if (picture.At(x, y) != graphics.background) ink = picture.At(x, y);
        return !ink;
      });
      if (ink) text.push_back({row, col, cell.ch, *ink});
    }
  }
  return text;
}

// Works on a copy and sets only the pixels of the glyphs to the background; what the picture shows
// between the strokes stays and still becomes symbols.
RgbImage TerminalPainter::WithoutText(const GraphicsPicture& graphics, const std::vector<GridText>& text) {
  RgbImage picture = graphics.picture;
  for (const GridText& cell : text) {
    ForGlyphPixels(graphics, cell.row, cell.col, cell.ch, [&](int x, int y) {
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width_px) +
                     static_cast<std::size_t>(x)] = graphics.background;
      return true;
    });
  }
  return picture;
}

void TerminalPainter::DrawGrid(Frame& frame, const GraphicsPicture& graphics, const std::vector<GridText>& text,
                               const Area& area) const {
  const DisplayMode& mode = graphics.mode;
  const int height = std::max(graphics.picture.height_px, 1);
  const int width = std::max(graphics.picture.width_px, 1);
  // A run of text (words apart by one blank) starts where its first character lies on
  // the picture and goes on one character a cell, so that it reads as text however
  // much wider the picture is drawn.
  int run_row = 0, run_col = 0, run_term_col = 0, run_term_row = 0;
  for (const GridText& cell : text) {
    // Blanks are not in the list, so a gap shows as a jump of the column. After a character in
    // column 2, one in column 4 continues the run, while one in column 5 starts a new one. As
    // run_row begins at 0, the first character starts a run.
    if (cell.row != run_row || cell.col > run_col + 2) {
      const int x0 = (cell.col - 1) * mode.cell_width_px;
      const int y0 = (cell.row - 1) * mode.cell_height_px;
      run_row = cell.row;
      run_term_row = (y0 + mode.cell_height_px / 2) * area.rows / height;
      // The middle of the character is scaled to the area, and its own column is taken off to give
      // the run an offset. For column 11 of 8-pixel cells on a picture 320 wide, drawn 100 cells
      // wide: 84 * 100 / 320 = 26, less 10 is 16. Column 11 then lands on 26 and column 12 on 27.
      run_term_col = (x0 + mode.cell_width_px / 2) * area.cols / width - (cell.col - 1);
    }
    run_col = cell.col;
    const int term_col = run_term_col + cell.col - 1;
    // A run keeps one cell per character even where the picture is drawn narrower than the grid,
    // so its end can pass the area's edge; that part is left out.
    if (run_term_row >= area.rows || term_col >= area.cols) continue;
    At(frame, area.top + run_term_row, area.left + term_col) = {look_.glyphs.Unicode(cell.ch), cell.ink,
                                                                graphics.background, Blink::Off,
                                                                TermCell::Kind::Drawn};
  }
}

std::string TerminalPainter::Update(const GraphicsPicture& graphics) {
  if (too_small()) return Notice();
  if (look_.pictures == PictureKind::Sixel || look_.pictures == PictureKind::Kitty ||
      look_.pictures == PictureKind::Iterm) {
    return UpdateImage(graphics);
  }
  const bool full = !valid_ || kind_ != Shown::Symbols;
  // The grid's count is compared as well as the pixels, since the characters drawn come from the
  // grid.
  if (!full && graphics.picture.pixels == shown_picture_ &&
      graphics.grid.change_count() == shown_grid_change_count_) {
    return {};
  }
  const Area area = GraphicsArea(graphics.grid.width_cols());
  Frame frame = Backdrop(graphics.background);
  const std::vector<GridText> text = TextOnPicture(graphics);
  if (look_.pictures == PictureKind::Symbols) {
    // The text's pixels left out of the symbols, where its characters go instead.
    const std::vector<SymbolCell> cells =
        PictureAsSymbols(text.empty() ? graphics.picture : WithoutText(graphics, text), graphics.background,
                         area.cols, area.rows, look_.symbols);
    for (int row = 0; row < area.rows; ++row) {
      for (int col = 0; col < area.cols; ++col) {
        const SymbolCell& symbol = cells[static_cast<std::size_t>(row * area.cols + col)];
        At(frame, area.top + row, area.left + col) = {symbol.glyph, symbol.fg, symbol.bg, Blink::Off,
                                                      TermCell::Kind::Drawn};
      }
    }
  }
  // Comes after the symbols, so that characters replace the symbols in their cells.
  DrawGrid(frame, graphics, text, area);
  kind_ = Shown::Symbols;
  shown_area_ = area;
  shown_grid_rows_ = std::min(graphics.mode.text_rows, TextScreen::kRows);
  shown_picture_ = graphics.picture.pixels;
  shown_grid_change_count_ = graphics.grid.change_count();
  // The picture may have changed without any cell looking different. The record above is already
  // updated, so the same picture returns early next time.
  if (!full && frame == shown_) return {};
  return Emit(frame, full, {area.top, area.left}, CursorShown::No);
}

std::string TerminalPainter::UpdateImage(const GraphicsPicture& graphics) {
  const RgbImage& picture = graphics.picture;
  const Area area = GraphicsArea(graphics.grid.width_cols());
  // Equal sizes are needed for a partial redraw: row_same reads the old pixels at the offsets of
  // the new ones. An area that moved or changed its size leaves parts of the old image outside the
  // new one, so that redraws in full too.
  const bool full = !valid_ || kind_ != Shown::Image || shown_picture_.size() != picture.pixels.size() ||
                    area.top != shown_area_.top || area.left != shown_area_.left || area.rows != shown_area_.rows ||
                    area.cols != shown_area_.cols;
  if (!full && picture.pixels == shown_picture_) return {};
  const PixelProtocol protocol = look_.pictures == PictureKind::Sixel   ? PixelProtocol::Sixel
                                 : look_.pictures == PictureKind::Kitty ? PixelProtocol::Kitty
                                                                        : PixelProtocol::Iterm;
  const int ch = cell_height_px();
  // The image's height in pixels: a sixel image in whole bands of six.
  const int image_px = protocol == PixelProtocol::Sixel ? area.rows * ch / 6 * 6 : area.rows * ch;
  const int ph = std::max(picture.height_px, 1);

  // The cell rows to draw again: all of them, or for sixel and iTerm2 images those over
  // the picture's rows that changed (the kitty protocol keeps images apart, so that
  // pieces of one would pile up).
  int first_row = 0;
  // A band as high as the area stands for the whole image; the choice of what to send below tests
  // for just that.
  int band_rows = area.rows;
  if (!full && protocol != PixelProtocol::Kitty) {
    const auto width = static_cast<std::size_t>(picture.width_px);
    auto row_same = [&](int y) {
      const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
      return std::equal(picture.pixels.begin() + at, picture.pixels.begin() + at + static_cast<std::ptrdiff_t>(width),
                        shown_picture_.begin() + at);
    };
    // Narrows the change to the rows between the first and the last that differ. Some row does
    // differ here, as equal pictures have returned already.
    int y_first = 0;
    while (y_first < ph && row_same(y_first)) ++y_first;
    int y_last = ph - 1;
    while (y_last > y_first && row_same(y_last)) --y_last;
    // Picture rows are scaled to image pixels, then to cell rows. With 200 picture rows on 25
    // cells of 16 pixels (400 in all), a change in rows 50 to 59 starts in cell row 100 / 16 = 6
    // and ends in (120 - 1) / 16 = 7. The 1 taken off keeps a change that ends on a cell's edge
    // out of the next cell.
    first_row = std::min(y_first * image_px / ph / ch, area.rows - 1);
    const int last_row = std::min(((y_last + 1) * image_px / ph - 1) / ch, area.rows - 1);
    band_rows = std::max(last_row - first_row + 1, 1);
    // A sixel band of whole six-pixel bands ends on a cell's edge, or at the image's end.
    while (protocol == PixelProtocol::Sixel && band_rows * ch % 6 != 0 && first_row + band_rows < area.rows) {
      // With cells of 16 pixels the height grows to a multiple of 3 rows, 48 pixels or eight bands
      // of six, unless the area ends first.
      ++band_rows;
    }
  }

  Frame frame = Backdrop(graphics.background);
  // On a partial redraw the cells under the image are marked so that Emit does not write over it.
  // On a full one they are painted with the background first and the image then covers them.
  if (!full) {
    for (int row = area.top; row < area.top + area.rows; ++row) {
      for (int col = area.left; col < area.left + area.cols; ++col) {
        At(frame, row, col).kind = TermCell::Kind::UnderImage;
      }
    }
  }
  // Leaves the cursor on the first cell of the band, which is where the image that follows is
  // placed.
  std::string out = Emit(frame, full, {area.top + first_row, area.left}, CursorShown::No);
  if (band_rows == area.rows) {
    if (protocol == PixelProtocol::Kitty) out += kDeleteImages;  // the last picture, beneath this one
    out += PictureAsPixelImage(picture, graphics.background, area.cols, area.rows, cell_width_px(), ch, protocol);
  } else {
    // The picture's rows under the band, drawn on its cells.
    const int p0 = first_row * ch;
    const int p1 = std::min(image_px, p0 + band_rows * ch);
    // Goes back from image pixels to picture rows, rounding the start down and the end up so that
    // the cells are covered completely. In the example of cell rows 6 and 7, pixels 96 to 128 give
    // picture rows 48 up to, not including, 64. The lower bound y0 + 1 keeps at least one row in
    // the band.
    const int y0 = std::clamp(p0 * ph / image_px, 0, ph - 1);
    const int y1 = std::clamp((p1 * ph + image_px - 1) / image_px, y0 + 1, ph);
    RgbImage band{picture.width_px, y1 - y0, {}};
    band.pixels.assign(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y0) * picture.width_px,
                       picture.pixels.begin() + static_cast<std::ptrdiff_t>(y1) * picture.width_px);
    out += PictureAsPixelImage(band, graphics.background, area.cols, band_rows, cell_width_px(), ch, protocol);
  }
  // Drawing an image can move the cursor, so it is put back on a known cell.
  AppendCursorTo(out, area.top, area.left);
  kind_ = Shown::Image;
  shown_area_ = area;
  shown_grid_rows_ = std::min(graphics.mode.text_rows, TextScreen::kRows);
  shown_picture_ = picture.pixels;
  return out;
}

// Turns a terminal cell, such as a mouse report's, into a row and column of the grid, both from 1,
// or nothing outside the shown area.
std::optional<std::array<int, 2>> TerminalPainter::ScreenCellAt(int term_row, int term_col,
                                                                int grid_cols) const {
  if (too_small() || grid_cols <= 0) return std::nullopt;
  if (kind_ == Shown::Symbols || kind_ == Shown::Image) {
    const Area& area = shown_area_;
    const int row = term_row - area.top;
    const int col = term_col - area.left;
    if (row < 0 || row >= area.rows || col < 0 || col >= area.cols) return std::nullopt;
    // Scales the cell's offset to the grid: in an area of 30 x 60 cells showing 25 rows of 40
    // columns, offsets 15 and 30 give row 15 * 25 / 30 + 1 = 13 and column 30 * 40 / 60 + 1 = 21.
    return std::array<int, 2>{row * shown_grid_rows_ / area.rows + 1, col * grid_cols / area.cols + 1};
  }
  // The reverse of the text Update's placement: terminal row top() + 1 shows screen row
  // view_first_, so a shifted view still yields the right row.
  const int row = term_row - top() + view_first_ - 1;
  const int col = term_col - left();
  if (row < view_first_ || row >= view_first_ + view_rows() || col < 1 || col > std::min(grid_cols, kMinTerminalCols)) {
    return std::nullopt;
  }
  return std::array<int, 2>{row, col};
}

}  // namespace pc
