#include "console/font.h"

namespace pc {
namespace detail {
// In the source that the font generator writes into the build folder.
extern const std::uint8_t kGlyphRows8[256 * 8];
extern const std::uint8_t kGlyphRows14[256 * 14];
extern const std::uint8_t kGlyphRows16[256 * 16];
}  // namespace detail

const Font& FontForHeight(int height_px) {
  static constexpr Font kFont8{8, detail::kGlyphRows8};
  static constexpr Font kFont14{14, detail::kGlyphRows14};
  static constexpr Font kFont16{16, detail::kGlyphRows16};
  if (height_px == 8) return kFont8;
  if (height_px == 14) return kFont14;
  return kFont16;
}

}  // namespace pc
