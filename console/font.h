// The PC's character generator: the 256 glyphs of a DOS code page, 8 pixels wide, in the
// three cell heights of the display modes (8 rows for the 200-line modes, 14 for the
// 350-line ones, 16 for the text screen and the 400- and 480-line modes). The glyphs
// are built at build time from the Linux console fonts.
#pragma once

#include <cstdint>
#include <span>

namespace pc {

class Font {
 public:
  static constexpr int kWidthPx = 8;

  constexpr Font() : height_px_(16), rows_(nullptr) {}
  constexpr Font(int height_px, const std::uint8_t* rows) : height_px_(height_px), rows_(rows) {}

  int height_px() const { return height_px_; }
  // One byte per pixel row from the top; bit 7 is the leftmost pixel.
  std::span<const std::uint8_t> Glyph(std::uint8_t code) const {
    return {rows_ + static_cast<std::size_t>(code) * static_cast<std::size_t>(height_px_),
            static_cast<std::size_t>(height_px_)};
  }
  bool PixelSet(std::uint8_t code, int row, int col) const {
    return (Glyph(code)[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0;
  }

 private:
  int height_px_;
  const std::uint8_t* rows_;
};

// The font of a cell height in the code page in use (console/cp437.h): 8, 14 or 16
// rows; any other height gets the 16-row font.
const Font& FontForHeight(int height_px);
// The same for a given code page; one that is not known gets code page 437's glyphs.
const Font& FontFor(int code_page, int height_px);

}  // namespace pc
