#include "console/font.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace pc {
namespace detail {
// In the source that the font generator writes into the build folder.
// One table for each code page of KnownCodePages, in its order.
constexpr std::size_t kPages = 8;
extern const std::uint8_t kGlyphRows8[kPages][256 * 8];
extern const std::uint8_t kGlyphRows14[kPages][256 * 14];
extern const std::uint8_t kGlyphRows16[kPages][256 * 16];
}  // namespace detail

const Font& FontForHeight(int height_px) { return FontFor(CodePage(), height_px); }

const Font& FontFor(int code_page, int height_px) {
  static const auto kFonts = [] {
    std::array<std::array<Font, 3>, detail::kPages> fonts{};
    for (std::size_t page = 0; page < detail::kPages; ++page) {
      fonts[page] = {Font{8, detail::kGlyphRows8[page]}, Font{14, detail::kGlyphRows14[page]},
                     Font{16, detail::kGlyphRows16[page]}};
    }
    return fonts;
  }();
  const std::span<const int> pages = KnownCodePages();
  std::size_t page = static_cast<std::size_t>(std::find(pages.begin(), pages.end(), code_page) - pages.begin());
  if (page >= detail::kPages) page = 0;
  const std::size_t size = height_px == 8 ? 0 : height_px == 14 ? 1 : 2;
  return kFonts[page][size];
}

}  // namespace pc
