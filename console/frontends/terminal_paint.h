// The console drawn on an ANSI terminal: the text screen cell by cell as code page 437
// glyphs in UTF-8 with SGR colours, graphics modes as Unicode half blocks (two pixels a
// cell, the picture scaled down to 80 x 25 cells) or as one sixel image at full
// resolution. The screen sits in the middle of a larger terminal; a smaller one shows a
// notice instead. Only the cells that changed since the last frame are drawn again.
// Pure: it makes the bytes, the frontend writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_image.h"
#include "console/text_screen.h"
#include "console/video_adapter.h"

namespace pc {

// How many colours the terminal shows.
enum class ColorDepth {
  Ansi16,      // the ANSI palette: the PC colours by their ANSI numbers
  Palette256,  // the 256-colour palette: the nearest of its colour cube and greys
  TrueColor,   // 24-bit colour: the PC's own RGB values, so that brown is brown
};

// From the COLORTERM and TERM the terminal's environment gives (either may be empty).
ColorDepth ColorDepthFor(std::string_view colorterm, std::string_view term);

// The SGR sequence for an attribute byte in the ANSI palette: the PC's 16 foregrounds
// as ANSI 30-37 and 90-97, its 8 backgrounds as 40-47, bit 7 as blink.
std::string AnsiAttribute(std::uint8_t attr);

enum class Blink { Off, On };
// The SGR sequence for colours at a depth. Ansi16 takes the nearest PC colour of each.
std::string SgrColors(Rgb foreground, Rgb background, Blink blink, ColorDepth depth);

// The smallest terminal that shows the whole screen.
inline constexpr int kMinTerminalRows = 25;
inline constexpr int kMinTerminalCols = 80;

// The graphics display as the painter takes it.
struct GraphicsPicture {
  const RgbImage& picture;    // RenderDisplay of the console
  const TextScreen& grid;     // the character grid printed on it
  const DisplayMode& mode;
  Rgb background;             // colour 0, on which the text is drawn
};

// A whole picture as one sixel image, in as many colour registers as it has colours
// (up to 256; further colours take the nearest register).
std::string SixelImage(const RgbImage& picture);

class TerminalPainter {
 public:
  explicit TerminalPainter(ColorDepth depth = ColorDepth::Ansi16) : depth_(depth) {}

  // The terminal's size in cells. A new size draws everything again.
  void SetTerminalSize(int rows, int cols);
  // The terminal no longer shows the last frame (it was lent to another program).
  void Invalidate() { valid_ = false; }
  bool too_small() const { return rows_ < kMinTerminalRows || cols_ < kMinTerminalCols; }

  // The output that brings the terminal from the last frame to `screen`, the cursor
  // included; empty when the screen has not changed.
  std::string Update(const TextScreen& screen);
  // The same for a graphics screen in half blocks. The cells of the character grid
  // that hold a character are drawn as that character, which a scaled picture would
  // blur.
  std::string Update(const GraphicsPicture& graphics);
  // The same as a sixel image, drawn again whenever the picture changed.
  std::string UpdateSixel(const GraphicsPicture& graphics);

  // The screen cell under a terminal cell (both from 1), for the mouse pointer; nothing
  // outside the screen. `grid_cols` is the width of the character grid.
  std::optional<std::array<int, 2>> ScreenCellAt(int term_row, int term_col, int grid_cols) const;

 private:
  struct TermCell {
    char32_t glyph = U' ';
    Rgb fg;
    Rgb bg;
    Blink blink = Blink::Off;
    friend bool operator==(const TermCell&, const TermCell&) = default;
  };
  using Frame = std::array<std::array<TermCell, kMinTerminalCols>, kMinTerminalRows>;

  enum class Shown { Nothing, Text, HalfBlocks, Sixel, Notice };

  std::string Notice();
  // Draws `frame` (its first `cols` columns; the rest of the screen's 80 is cleared on
  // a full frame) and places the cursor.
  enum class CursorShown { No, Yes };
  std::string Emit(const Frame& frame, int cols, bool full, std::array<int, 2> cursor, CursorShown shown);
  int top() const { return rows_ > kMinTerminalRows ? (rows_ - kMinTerminalRows) / 2 : 0; }
  int left() const { return cols_ > kMinTerminalCols ? (cols_ - kMinTerminalCols) / 2 : 0; }

  ColorDepth depth_;
  int rows_ = TextScreen::kRows;
  int cols_ = TextScreen::kMaxCols;
  // What the terminal shows.
  Frame shown_{};
  Shown kind_ = Shown::Nothing;
  bool valid_ = false;
  std::uint64_t shown_change_count_ = 0;
  int shown_width_cols_ = 0;
  std::vector<Rgb> shown_sixel_;  // the picture of the last sixel image
};

}  // namespace pc
