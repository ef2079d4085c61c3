// Image blocks: a part of the screen taken into words and put back.
#include "console/painter/graphics_painter.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace pc {

// Packs a rectangle of one-byte pixels into 16-bit words and draws such words back onto the
// bitmap. A block is two size words followed by the rows from the top down, each row padded to
// whole bytes. GetImage and PutImage must agree on that layout: a change to the bit order or
// padding in one needs the same change in the other. PutImage reads the sizes through BlockSize
// and checks the length before it touches a pixel. Neither changes the graphics position or the
// last colour.
int GraphicsPainter::RowBytes(int width_px) const {
  if (mode_.layout == PixelLayout::Planar) return (width_px + 7) / 8 * mode_.bits_per_pixel;
  return (width_px * mode_.bits_per_pixel + 7) / 8;
}

// Returns false, with both outputs untouched, for fewer than two words or a depth below 1, which
// would otherwise divide by zero. It doesn't check that the pixel data is there; PutImage does
// that.
bool GraphicsPainter::BlockSize(const PaintMode& mode, std::span<const std::uint16_t> block,
                                int& width_px, int& height_px) {
  if (block.size() < 2 || mode.bits_per_pixel < 1) return false;
  // The first word is the width in bits of a row in the packed modes, in pixels in
  // the planar ones.
  width_px = mode.layout == PixelLayout::Planar ? block[0] : block[0] / mode.bits_per_pixel;
  height_px = block[1];
  return true;
}

PaintStatus GraphicsPainter::GetImage(int x1, int y1, int x2, int y2,
                                      std::vector<std::uint16_t>& block) const {
  // A failure here leaves the caller's block as it was. The corners may come in any order, and
  // both belong to the image, hence the + 1 in the sizes.
  if (!bitmap_.Contains(x1, y1) || !bitmap_.Contains(x2, y2)) return PaintStatus::BadArgument;
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  const int bits = mode_.bits_per_pixel;
  const int row_bytes = RowBytes(width);
  // The bytes must start at zero because the pixels are ORed into them.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height), 0);
  std::size_t pos = 0;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = &bitmap_.pixels[static_cast<std::size_t>(top + row) * static_cast<std::size_t>(bitmap_.width) +
                                              static_cast<std::size_t>(left)];
    if (mode_.layout == PixelLayout::Planar) {
      const int plane_bytes = (width + 7) / 8;
      for (int plane = 0; plane < bits; ++plane) {
        for (int x = 0; x < width; ++x) {
          // Plane 0 takes the lowest bit of each pixel. Column 9 goes to bit 0x40 of the plane's
          // second byte.
          if ((src[x] >> plane) & 1) bytes[pos + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        pos += static_cast<std::size_t>(plane_bytes);
      }
    } else {
      const int mask = (1 << bits) - 1;
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        // At 2 bits a pixel, column 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, so colour 3
        // is stored as 0x30.
        const int shift = 8 - bits - bit % 8;
        bytes[pos + static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>((src[x] & mask) << shift);
      }
      pos += static_cast<std::size_t>(row_bytes);
    }
  }
  // Rounds an odd byte count up to a whole word, whose high byte stays 0: 3 bytes take two data
  // words.
  block.assign(2 + (bytes.size() + 1) / 2, 0);
  block[0] = static_cast<std::uint16_t>(mode_.layout == PixelLayout::Planar ? width : width * bits);
  block[1] = static_cast<std::uint16_t>(height);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The earlier byte goes in the low half, so 0x12, 0x34 become the word 0x3412.
    block[2 + i / 2] |= static_cast<std::uint16_t>(bytes[i] << (i % 2 ? 8 : 0));
  }
  return PaintStatus::Ok;
}

PaintStatus GraphicsPainter::PutImage(int x, int y, std::span<const std::uint16_t> block, DrawOp op,
                                      OffScreen off_screen) {
  int width = 0;
  int height = 0;
  if (!BlockSize(mode_, block, width, height)) return PaintStatus::BadArgument;
  const int bits = mode_.bits_per_pixel;
  // A packed row's length comes from the stored bit count, not the rounded-down width: 9 bits at 2
  // a pixel give 4 pixels but 2 bytes a row.
  const std::size_t row_bytes = mode_.layout == PixelLayout::Planar
                                    ? static_cast<std::size_t>((width + 7) / 8 * bits)
                                    : static_cast<std::size_t>((block[0] + 7) / 8);
  const std::size_t data_bytes = row_bytes * static_cast<std::size_t>(height);
  // BlockSize has ensured two words, so the unsigned subtraction can't wrap.
  if ((block.size() - 2) * 2 < data_bytes) return PaintStatus::BadArgument;
  // An empty block succeeds even off the screen with Refuse, since this comes before that test.
  if (width == 0 || height == 0) return PaintStatus::Ok;
  // 64-bit sums keep a position near the int limit from overflowing.
  const std::int64_t right = static_cast<std::int64_t>(x) + width - 1;
  const std::int64_t bottom = static_cast<std::int64_t>(y) + height - 1;
  if (off_screen == OffScreen::Refuse &&
      (x < 0 || y < 0 || right >= bitmap_.width || bottom >= bitmap_.height)) {
    return PaintStatus::OffScreen;
  }
  auto byte_at = [&](std::size_t i) {
    return static_cast<std::uint8_t>(block[2 + i / 2] >> (i % 2 ? 8 : 0));
  };
  const int mask = std::max(bitmap_.colors, 1) - 1;
  const int first_row = std::max(0, -y);
  const int last_row = static_cast<int>(std::min<std::int64_t>(height - 1, bitmap_.height - 1 - static_cast<std::int64_t>(y)));
  const int first_col = std::max(0, -x);
  // At x = 310 on a 320-pixel row, a 20-pixel block draws columns 0 to 9. Wholly off the screen,
  // the last index falls below the first and nothing is drawn.
  const int last_col = static_cast<int>(std::min<std::int64_t>(width - 1, bitmap_.width - 1 - static_cast<std::int64_t>(x)));
  for (int row = first_row; row <= last_row; ++row) {
    const std::size_t base = row_bytes * static_cast<std::size_t>(row);
    std::uint8_t* dst = &bitmap_.pixels[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(bitmap_.width)];
    for (int col = first_col; col <= last_col; ++col) {
      int c = 0;
      if (mode_.layout == PixelLayout::Planar) {
        const std::size_t plane_bytes = static_cast<std::size_t>((width + 7) / 8);
        for (int plane = 0; plane < bits; ++plane) {
          if ((byte_at(base + plane_bytes * static_cast<std::size_t>(plane) + static_cast<std::size_t>(col / 8)) >>
               (7 - col % 8)) & 1) {
            c |= 1 << plane;
          }
        }
      } else {
        const int bit = col * bits;
        c = (byte_at(base + static_cast<std::size_t>(bit / 8)) >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
      }
      std::uint8_t& pixel = dst[x + col];
      switch (op) {
        case DrawOp::Pset: pixel = static_cast<std::uint8_t>(c & mask); break;
        // The mask drops the high bits that ~ sets: with 4 colours, 1 becomes 2.
        case DrawOp::Preset: pixel = static_cast<std::uint8_t>(~c & mask); break;
        case DrawOp::And: pixel = static_cast<std::uint8_t>(pixel & c & mask); break;
        case DrawOp::Or: pixel = static_cast<std::uint8_t>((pixel | c) & mask); break;
        // Drawing the same block twice at one place restores the pixels, provided they were within
        // the mask.
        case DrawOp::Xor: pixel = static_cast<std::uint8_t>((pixel ^ c) & mask); break;
      }
    }
  }
  return PaintStatus::Ok;
}

}  // namespace pc
