/*
 * Keeps the character grid, cursor and colours of a text screen and counts the changes that a
 * display must follow. Print, NewLine and ScrollUp build on each other to wrap and scroll, and the
 * written marks travel with the cells.
 */
#include "console/text_screen.h"

#include <algorithm>

#include "console/checks.h"

namespace pc {

// Foreground 20 on background 1 gives 0x80 | 0x10 | 4 = 0x94. Backgrounds keep three bits, so 9 is
// stored as 1.
std::uint8_t MakeAttribute(int foreground, int background) {
  int blink = (foreground & 16) ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

TextScreen::TextScreen() { Clear(); }

void TextScreen::SetWidth(int width_cols) {
  ZEL_CHECK(width_cols == 40 || width_cols == 80);
  width_cols_ = width_cols;
  Clear();
}

Cell TextScreen::cell(int row, int col) const {
  ZEL_CHECK(row >= 1 && row <= kRows && col >= 1 && col <= kMaxCols);
  return cells_[row - 1][col - 1];
}

void TextScreen::SetCell(int row, int col, Cell cell) {
  ZEL_CHECK(row >= 1 && row <= kRows && col >= 1 && col <= width_cols_);
  cells_[row - 1][col - 1] = cell;
  written_[row - 1][col - 1] = true;
  Changed();
}

void TextScreen::Locate(int row, int col) {
  ZEL_CHECK(row >= 1 && row <= kRows && col >= 1 && col <= width_cols_);
  cursor_row_ = row;
  cursor_col_ = col;
  Changed();
}

void TextScreen::SetCursorVisible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  Changed();
}

// Does not count as a change, since cells already written keep their attributes.
void TextScreen::SetColors(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

void TextScreen::SetBorder(int border) {
  border_ = border;
  Changed();
}

void TextScreen::Print(std::string_view cp437) {
  if (cp437.empty()) return;
  const std::uint8_t attr = attribute();
  for (unsigned char c : cp437) {
    // Wrapping waits for the next character, so filling column 80 of row 25 does not scroll yet.
    // Every byte takes a cell, line feeds included.
    if (cursor_col_ > width_cols_) NewLine();
    cells_[cursor_row_ - 1][cursor_col_ - 1] = Cell{c, attr};
    written_[cursor_row_ - 1][cursor_col_ - 1] = true;
    ++cursor_col_;
  }
  Changed();
}

void TextScreen::NewLine() {
  cursor_col_ = 1;
  if (cursor_row_ == kRows) {
    ScrollUp();
  } else {
    ++cursor_row_;
  }
  Changed();
}

void TextScreen::ScrollUp() {
  // Moving forwards is correct for this overlap because each row lands above its source.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[kRows - 1].fill(Cell{' ', attribute()});
  std::move(written_.begin() + 1, written_.end(), written_.begin());
  written_[kRows - 1].fill(true);
  ++scroll_count_;
}

void TextScreen::ForgetWritten() {
  for (auto& row : written_) row.fill(false);
}

void TextScreen::Clear() {
  const Cell blank{' ', attribute()};
  for (auto& row : cells_) row.fill(blank);
  // Blanks count as written too, so pixels drawn under them get cleared.
  for (auto& row : written_) row.fill(true);
  cursor_row_ = 1;
  cursor_col_ = 1;
  ++clear_count_;
  Changed();
}

}  // namespace pc
