#include "console/frontends/terminal_paint.h"

#include <algorithm>
#include <optional>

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

void AppendCursorTo(std::string& out, int row, int col) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(col);
  out += 'H';
}

}  // namespace

std::string AnsiAttribute(std::uint8_t attr) {
  const int foreground = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  std::string out = "\x1b[0;";
  if (attr & kBlinkBit) out += "5;";
  out += std::to_string((foreground < 8 ? 30 : 90) + kAnsiOfPcColour[foreground & 7]);
  out += ';';
  out += std::to_string(40 + kAnsiOfPcColour[background]);
  out += 'm';
  return out;
}

void TerminalPainter::SetTerminalSize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  valid_ = false;
}

std::string TerminalPainter::Update(const TextScreen& screen) {
  const bool full = !valid_ || screen.width_cols() != shown_width_cols_;
  if (!full && screen.change_count() == shown_change_count_) return {};

  std::string out = kHideCursor;  // no cursor flying over the cells while they are drawn
  if (full) out += kClearPage;
  const int rows = std::min(TextScreen::kRows, rows_);
  const int cols = std::min(screen.width_cols(), cols_);
  int at_row = 0;  // where the terminal's cursor stands after the last cell drawn
  int at_col = 0;
  std::optional<std::uint8_t> attr;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell cell = screen.cell(row, col);
      Cell& shown = shown_[row - 1][col - 1];
      if (!full && shown == cell) continue;
      if (row != at_row || col != at_col) AppendCursorTo(out, row, col);
      if (attr != cell.attr) {
        out += AnsiAttribute(cell.attr);
        attr = cell.attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      shown = cell;
      at_row = row;
      at_col = col + 1;
    }
  }
  const int cursor_row = screen.cursor_row();
  const int cursor_col = screen.cursor_col();
  if (cursor_row <= rows_ && cursor_col <= cols_) {
    AppendCursorTo(out, cursor_row, cursor_col);
    if (screen.cursor_visible()) out += kShowCursor;
  }
  valid_ = true;
  shown_change_count_ = screen.change_count();
  shown_width_cols_ = screen.width_cols();
  return out;
}

}  // namespace pc
