#include "console/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace pc {
namespace {

bool Blank(std::span<const std::uint8_t> rows) {
  return std::all_of(rows.begin(), rows.end(), [](std::uint8_t r) { return r == 0; });
}

TEST(CharacterGenerator, EveryHeightHasTheCodePageGlyphs) {
  for (int height : {8, 14, 16}) {
    SCOPED_TRACE("height " + std::to_string(height));
    const Font& font = FontForHeight(height);
    ASSERT_EQ(font.height_px(), height);
    // Blanks: code 0, the space and the no-break space at 255.
    for (int code : {0, 32, 255}) EXPECT_TRUE(Blank(font.Glyph(static_cast<std::uint8_t>(code)))) << code;
    // The full block lights every pixel; the half blocks their halves.
    for (std::uint8_t row : font.Glyph(0xDB)) EXPECT_EQ(row, 0xFF);
    for (std::uint8_t row : font.Glyph(0xDD)) EXPECT_EQ(row, 0xF0);
    for (std::uint8_t row : font.Glyph(0xDE)) EXPECT_EQ(row, 0x0F);
    // The vertical line runs the whole cell, so that frames join.
    for (std::uint8_t row : font.Glyph(0xB3)) EXPECT_NE(row, 0);
    // Every other glyph draws something, and the letters and digits all differ
    // (a glyph taken for the wrong character would show up as a duplicate).
    std::set<std::vector<std::uint8_t>> seen;
    for (int code = 1; code < 255; ++code) {
      if (code == 32) continue;
      auto glyph = font.Glyph(static_cast<std::uint8_t>(code));
      EXPECT_FALSE(Blank(glyph)) << code;
      if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) {
        EXPECT_TRUE(seen.insert({glyph.begin(), glyph.end()}).second) << code;
      }
    }
  }
}

TEST(CharacterGenerator, OtherHeightsGetThe16RowFont) {
  EXPECT_EQ(FontForHeight(12).height_px(), 16);
  EXPECT_EQ(&FontForHeight(0), &FontForHeight(16));
}

}  // namespace
}  // namespace pc
