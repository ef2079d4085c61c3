/*
 * Turns the console's current display into a flat, row-major RGB picture. RenderDisplay picks the
 * path by video mode: text cells are drawn from font glyphs, while a graphics bitmap is only
 * mapped through the palette.
 */
#include "console/display_image.h"

#include <array>

#include "console/console.h"
#include "console/font.h"

namespace pc {
namespace {

RgbImage RenderTextScreen(const TextScreen& screen) {
  const DisplayMode& text_mode = *FindDisplayMode(0);
  const Font& font = FontForHeight(text_mode.cell_height_px);
  RgbImage image{text_mode.width_px, text_mode.height_px, {}};
  image.pixels.resize(static_cast<std::size_t>(image.width_px) * static_cast<std::size_t>(image.height_px));
  const int widen = TextScreen::kMaxCols / screen.width_cols();  // 2 for a 40-column screen
  const int cell_width_px = Font::kWidthPx * widen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= screen.width_cols(); ++col) {
      const Cell cell = screen.cell(row, col);
      const Rgb fg = PcColorRgb(cell.attr & 0x0F);
      // Bit 7 is the blink flag, so the mask keeps it out of the background: attribute 0x9E gives
      // foreground 14 on background 1.
      const Rgb bg = PcColorRgb((cell.attr >> 4) & 0x07);
      for (int y = 0; y < font.height_px(); ++y) {
        const int py = (row - 1) * font.height_px() + y;
        for (int x = 0; x < cell_width_px; ++x) {
          // On a 40-column screen cells are 16 pixels wide, so column 2 with x = 5 lands on pixel
          // 21 and shows glyph column 5 / 2 = 2.
          const int px = (col - 1) * cell_width_px + x;
          image.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width_px) +
                       static_cast<std::size_t>(px)] = font.PixelSet(cell.ch, y, x / widen) ? fg : bg;
        }
      }
    }
  }
  return image;
}

}  // namespace

RgbImage RenderDisplay(Console& console) {
  if (!console.video().mode().graphics()) return RenderTextScreen(console.screen());
  const Bitmap& bitmap = console.bitmap();
  const VideoAdapter& video = console.video();
  RgbImage image{bitmap.width, bitmap.height, {}};
  std::array<Rgb, 256> colors;
  // Looks each colour up once per picture instead of once per pixel; 256 entries cover every value
  // a byte index can have.
  for (int i = 0; i < 256; ++i) colors[static_cast<std::size_t>(i)] = video.ColorRgb(i);
  image.pixels.reserve(bitmap.pixels.size());
  for (std::uint8_t index : bitmap.pixels) image.pixels.push_back(colors[index]);
  return image;
}

}  // namespace pc
