// The PC's text screen: 25 rows of 40 or 80 cells, each a code page 437 character with
// an attribute byte, and a cursor. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pc {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(Cell, Cell) = default;
};

// The attribute byte of a colour pair: bit 7 blink, bits 6-4 background, bits 3-0
// foreground. Foregrounds 16 to 31 are the blinking forms of 0 to 15.
std::uint8_t MakeAttribute(int foreground, int background);

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxCols = 80;

  TextScreen();

  int width_cols() const { return width_cols_; }
  // Selects 40 or 80 columns and clears the screen.
  void SetWidth(int width_cols);

  Cell cell(int row, int col) const;
  void SetCell(int row, int col, Cell cell);

  // The cursor as a program reads it: the column after the last one written stays
  // on that row until the next character moves it to the next row.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_ > width_cols_ ? width_cols_ : cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Moves the cursor; the caller checks that the row and column lie on the screen.
  void Locate(int row, int col);
  void SetCursorVisible(bool visible);

  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int border() const { return border_; }
  std::uint8_t attribute() const { return MakeAttribute(foreground_, background_); }
  void SetColors(int foreground, int background);
  void SetBorder(int border);

  // Writes the characters at the cursor. Text passing the right edge continues on the
  // next row; the bottom row scrolls the screen up.
  void Print(std::string_view cp437);
  // Column 1 of the next row, scrolling up one row from the bottom row.
  void NewLine();
  // Blanks in the current colours, cursor at row 1, column 1.
  void Clear();

  // Grows by one with every change, so that a frontend can tell whether to redraw.
  std::uint64_t change_count() const { return change_count_; }
  // Grows by one with every Clear (a new width clears too).
  std::uint64_t clear_count() const { return clear_count_; }

  // For a graphics screen, which draws the characters into its pixels: the rows the
  // screen has scrolled up so far, and whether a cell was written since the last
  // ForgetWritten, even with what it held already (a blank printed over a drawing
  // clears the drawing there). The marks move with the rows when the screen scrolls.
  std::uint64_t scroll_count() const { return scroll_count_; }
  bool written(int row, int col) const { return written_[row - 1][col - 1]; }
  void ForgetWritten();

 private:
  void ScrollUp();
  void Changed() { ++change_count_; }

  std::array<std::array<Cell, kMaxCols>, kRows> cells_{};
  int width_cols_ = kMaxCols;
  int cursor_row_ = 1;
  int cursor_col_ = 1;  // width_cols_ + 1 while a wrap is deferred
  bool cursor_visible_ = false;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  std::uint64_t change_count_ = 0;
  std::uint64_t scroll_count_ = 0;
  std::uint64_t clear_count_ = 0;
  std::array<std::array<bool, kMaxCols>, kRows> written_{};
};

}  // namespace pc
