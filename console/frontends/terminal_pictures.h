// Graphics screens turned into what a terminal can show, through libchafa: character
// cells of block, line and braille symbols in two colours each, or a pixel image in one
// of the terminals' image protocols. Pure: pixels in, cells or bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/display_image.h"

namespace pc {

// The symbols a terminal's font is trusted to have.
enum class SymbolSet {
  Blocks,    // block elements, box lines, quadrants and half blocks: every Unicode font
  Sextants,  // the same with sextants and wedges, for terminals that draw them themselves
  Ascii,     // printable ASCII only, for a terminal that cannot show Unicode
};

// The image protocols a terminal may understand.
enum class PixelProtocol { Sixel, Kitty, Iterm };

struct SymbolCell {
  char32_t glyph = U' ';
  Rgb fg;
  Rgb bg;
};

// `picture` on `cols` x `rows` cells, row by row. Each cell's box of pixels is first
// brought down to the 8 x 8 pixels a symbol is chosen on, a pixel of anything but
// `background` winning over the background there, so that a line one pixel thick
// still shows.
std::vector<SymbolCell> PictureAsSymbols(const RgbImage& picture, Rgb background, int cols, int rows,
                                         SymbolSet symbols);

// `picture` scaled to `cols` x `rows` cells of `cell_width_px` x `cell_height_px`
// pixels (a sixel image is rounded down to a whole number of its six-pixel bands, so
// that it never reaches past the cells), as the bytes of the protocol. A pixel of
// anything but `background` wins over the background where pixels become one. The
// cursor is expected at the top left cell.
std::string PictureAsPixelImage(const RgbImage& picture, Rgb background, int cols, int rows, int cell_width_px,
                                int cell_height_px, PixelProtocol protocol);

// The kitty or iTerm2 protocol when the environment (`envp`, as environ) shows a
// terminal known to understand it. Sixel images are left to the terminal's answer.
std::optional<PixelProtocol> ImageProtocolOfEnvironment(char** envp);

}  // namespace pc
