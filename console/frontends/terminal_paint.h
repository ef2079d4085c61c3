// The console drawn on an ANSI terminal of any size: the text screen cell by cell as
// the PC's glyphs in the terminal's charset with SGR colours, in the middle of a larger
// terminal and through a 24-row view on a terminal of 24 rows; graphics modes as large
// as the terminal allows in the 4:3 shape of a PC monitor, as symbols with the
// character grid's text kept as characters, or as a pixel image scaled to the cells
// it covers; the cells around them in the PC's background colour. A terminal too small
// shows a notice instead. Only the cells that changed since the last frame are drawn
// again. Pure: it makes the bytes, the frontend writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/display_image.h"
#include "console/frontends/terminal_charset.h"
#include "console/frontends/terminal_pictures.h"
#include "console/text_screen.h"
#include "console/video_adapter.h"

namespace pc {

// How many colours the terminal shows.
enum class ColorDepth {
  None,        // none: text as it stands, reverse video for light backgrounds
  Ansi8,       // the eight ANSI colours, bold for the bright foregrounds
  Ansi16,      // the ANSI palette: the PC colours by their ANSI numbers
  Palette256,  // the 256-colour palette: the nearest of its colour cube and greys
  TrueColor,   // 24-bit colour: the PC's own RGB values, so that brown is brown
};

// From the COLORTERM and TERM the terminal's environment gives (either may be empty)
// and the number of colours its description names, when there is one.
ColorDepth ColorDepthFor(std::string_view colorterm, std::string_view term,
                         std::optional<int> described_colors = std::nullopt);

// The SGR sequence for an attribute byte in the ANSI palette: the PC's 16 foregrounds
// as ANSI 30-37 and 90-97, its 8 backgrounds as 40-47, bit 7 as blink.
std::string AnsiAttribute(std::uint8_t attr);

enum class Blink { Off, On };
// The SGR sequence for colours at a depth. Ansi16 takes the nearest PC colour of each.
std::string SgrColors(Rgb foreground, Rgb background, Blink blink, ColorDepth depth);

// The smallest terminal that shows the screen: 25 rows through a view of 24.
inline constexpr int kMinTerminalRows = 24;
inline constexpr int kMinTerminalCols = 80;

// How graphics modes are shown.
enum class PictureKind { Symbols, Sixel, Kitty, Iterm, None };

// The graphics display as the painter takes it.
struct GraphicsPicture {
  const RgbImage& picture;    // RenderDisplay of the console
  const TextScreen& grid;     // the character grid printed on it
  const DisplayMode& mode;
  Rgb background;             // colour 0, on which the text is drawn
};

// The terminal and how to draw on it.
struct TerminalLook {
  ColorDepth depth = ColorDepth::Ansi16;
  PictureKind pictures = PictureKind::Symbols;
  SymbolSet symbols = SymbolSet::Blocks;
  GlyphTable glyphs = GlyphTable::Utf8(Cp437ToUnicode);
};

class TerminalPainter {
 public:
  explicit TerminalPainter(ColorDepth depth = ColorDepth::Ansi16) { look_.depth = depth; }
  explicit TerminalPainter(TerminalLook look) : look_(std::move(look)) {}

  // The terminal's size in cells, and of a cell in pixels when the terminal tells it
  // (0 when not). A new size draws everything again.
  void SetTerminalSize(int rows, int cols, int cell_width_px = 0, int cell_height_px = 0);
  // The terminal no longer shows the last frame (it was lent to another program).
  void Invalidate() { valid_ = false; }
  bool too_small() const { return rows_ < kMinTerminalRows || cols_ < kMinTerminalCols; }
  PictureKind pictures() const { return look_.pictures; }

  // The output that brings the terminal from the last frame to `screen`, the cursor
  // included; empty when the screen has not changed.
  std::string Update(const TextScreen& screen);
  // The same for a graphics screen, drawn as the look says.
  std::string Update(const GraphicsPicture& graphics);

  // The screen cell under a terminal cell (both from 1), for the mouse pointer; nothing
  // outside the screen. `grid_cols` is the width of the character grid.
  std::optional<std::array<int, 2>> ScreenCellAt(int term_row, int term_col, int grid_cols) const;

  // Where a graphics screen goes on this terminal: its first row and column (from 1)
  // and its size in cells.
  struct Area {
    int top = 1, left = 1, rows = 0, cols = 0;
  };
  Area GraphicsArea(int grid_cols) const;

 private:
  struct TermCell {
    char32_t glyph = U' ';
    Rgb fg;
    Rgb bg;
    Blink blink = Blink::Off;
    // Left as the page was cleared to (the terminal's own colours); a cell under a
    // pixel image, which its cells do not draw over.
    enum class Kind : std::uint8_t { Drawn, Cleared, UnderImage } kind = Kind::Cleared;
    friend bool operator==(const TermCell&, const TermCell&) = default;
  };
  using Frame = std::vector<TermCell>;

  enum class Shown { Nothing, Text, Symbols, Image, Notice };

  std::string Notice();
  TermCell& At(Frame& frame, int row, int col) const {
    return frame[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
  }
  // Draws what differs from the shown frame (everything on a full frame, after
  // clearing the page), then places the cursor there when shown.
  enum class CursorShown { No, Yes };
  std::string Emit(const Frame& frame, bool full, std::array<int, 2> cursor, CursorShown shown);
  // A frame of cells in the background colour, around a graphics area.
  Frame Backdrop(Rgb background) const;
  // A character of the grid that shows on the picture, in the colour it is drawn in.
  struct GridText {
    int row = 1, col = 1;
    std::uint8_t ch = ' ';
    Rgb ink;
  };
  static std::vector<GridText> TextOnPicture(const GraphicsPicture& graphics);
  // The picture with the pixels of `text`'s glyphs in the background colour: what was
  // drawn beside the characters without them.
  static RgbImage WithoutText(const GraphicsPicture& graphics, const std::vector<GridText>& text);
  void DrawGrid(Frame& frame, const GraphicsPicture& graphics, const std::vector<GridText>& text,
                const Area& area) const;
  std::string UpdateImage(const GraphicsPicture& graphics);
  // The text screen's rows shown: all 25, or 24 of them beginning at `view_first_`.
  int view_rows() const { return rows_ >= TextScreen::kRows ? TextScreen::kRows : rows_; }
  int top() const { return rows_ > TextScreen::kRows ? (rows_ - TextScreen::kRows) / 2 : 0; }
  int left() const { return cols_ > kMinTerminalCols ? (cols_ - kMinTerminalCols) / 2 : 0; }
  // The cell size in pixels, the terminal's or a common one.
  int cell_width_px() const { return cell_width_px_ > 0 ? cell_width_px_ : 10; }
  int cell_height_px() const { return cell_height_px_ > 0 ? cell_height_px_ : 20; }

  TerminalLook look_;
  int rows_ = TextScreen::kRows;
  int cols_ = TextScreen::kMaxCols;
  int cell_width_px_ = 0;
  int cell_height_px_ = 0;
  // What the terminal shows.
  Frame shown_;
  Shown kind_ = Shown::Nothing;
  bool valid_ = false;
  std::uint64_t shown_change_count_ = 0;
  int shown_width_cols_ = 0;
  int view_first_ = 1;  // the first screen row in a 24-row view
  std::vector<Cell> last_cells_;  // the text screen as last drawn, all its rows
  Area shown_area_;
  int shown_grid_rows_ = TextScreen::kRows;
  std::vector<Rgb> shown_picture_;  // the picture last drawn on a graphics screen
  std::uint64_t shown_grid_change_count_ = 0;
};

}  // namespace pc
