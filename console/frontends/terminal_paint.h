// The console's text screen drawn on an ANSI terminal: each cell as its code page 437
// glyph in UTF-8 with its colours as SGR codes, redrawing only the cells that changed
// since the last frame. Pure: it makes the bytes, the frontend writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_screen.h"

namespace pc {

// The SGR sequence for an attribute byte: the PC's 16 foregrounds as ANSI 30-37 and
// 90-97, its 8 backgrounds as 40-47, bit 7 as blink.
std::string AnsiAttribute(std::uint8_t attr);

class TerminalPainter {
 public:
  // The terminal's size in cells. The screen is shown at its top left; what does not
  // fit is cut off. A new size draws everything again.
  void SetTerminalSize(int rows, int cols);
  // The terminal no longer shows the last frame (it was lent to another program).
  void Invalidate() { valid_ = false; }

  // The output that brings the terminal from the last frame to `screen`, the cursor
  // included; empty when the screen has not changed.
  std::string Update(const TextScreen& screen);

 private:
  int rows_ = TextScreen::kRows;
  int cols_ = TextScreen::kMaxCols;
  // What the terminal shows.
  std::array<std::array<Cell, TextScreen::kMaxCols>, TextScreen::kRows> shown_{};
  bool valid_ = false;
  std::uint64_t shown_change_count_ = 0;
  int shown_width_cols_ = 0;
};

}  // namespace pc
