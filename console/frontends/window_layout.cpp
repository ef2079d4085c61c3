/*
 * Computes the size of the picture from an image's size, then uses that one layout for drawing,
 * placing and pointer lookup. LayoutFor comes first, since the other steps divide by the sizes it
 * fills in; FittingScale calls it repeatedly to test scales. ScaleImage fills a buffer of exactly
 * the layout's size, and PlaceInOutput fits that picture into the output. CellAtOutputPoint runs
 * the same mapping backwards, so it needs the rectangle the picture was really placed in.
 */
#include "console/frontends/window_layout.h"

#include <algorithm>
#include <cstddef>

#include "console/text_screen.h"

namespace pc {
namespace {

// A 4:3 monitor: the picture is three quarters as high as it is wide.
constexpr int kMonitorWidthParts = 4;
constexpr int kMonitorHeightParts = 3;

std::uint32_t Packed(Rgb rgb) {
  return (static_cast<std::uint32_t>(rgb.r) << 16) | (static_cast<std::uint32_t>(rgb.g) << 8) |
         static_cast<std::uint32_t>(rgb.b);
}

}  // namespace

FrameLayout LayoutFor(int image_width_px, int image_height_px, int scale, PixelAspect aspect) {
  FrameLayout layout;
  image_width_px = std::max(image_width_px, 1);
  image_height_px = std::max(image_height_px, 1);
  scale = std::max(scale, 1);
  layout.image_width_px = image_width_px;
  layout.image_height_px = image_height_px;
  // Whole division: a 320-pixel image gives 2, a 640-pixel one 1, and a 720-pixel one 0, which is
  // raised to 1.
  const int widen = std::max(1, kBaseWidthPx / image_width_px);
  layout.column_factor = widen * scale;
  layout.width_px = image_width_px * layout.column_factor;
  if (aspect == PixelAspect::Square) {
    layout.height_px = image_height_px * layout.column_factor;
  } else {
    // Adding half the divisor rounds to the nearest line. A 320x200 image at scale 1 is 640 wide,
    // so (1920 + 2) / 4 gives 480 lines, and each image row shows two or three times.
    layout.height_px = (layout.width_px * kMonitorHeightParts + kMonitorWidthParts / 2) /
                       kMonitorWidthParts;
  }
  return layout;
}

int FittingScale(int image_width_px, int image_height_px, int wanted_scale, PixelAspect aspect,
                 int room_width_px, int room_height_px) {
  // Scale 1 is never tested, because it is the answer even when its picture is too big for the
  // room.
  for (int scale = std::max(wanted_scale, 1); scale > 1; --scale) {
    const FrameLayout layout = LayoutFor(image_width_px, image_height_px, scale, aspect);
    if (layout.width_px <= room_width_px && layout.height_px <= room_height_px) return scale;
  }
  return 1;
}

void ScaleImage(const RgbImage& image, const FrameLayout& layout, std::uint32_t* out) {
  std::vector<std::uint32_t> row_pixels(static_cast<std::size_t>(layout.width_px));
  int built_for = -1;  // the image row that row_pixels holds
  for (int y = 0; y < layout.height_px; ++y) {
    const int image_y = std::min(layout.ImageRow(y), image.height_px - 1);
    // Neighbouring picture rows often show the same image row, so the expanded pixels are kept and
    // only copied again.
    if (image_y != built_for) {
      for (int x = 0; x < layout.width_px; ++x) {
        const int image_x = std::min(layout.ImageCol(x), image.width_px - 1);
        row_pixels[static_cast<std::size_t>(x)] = Packed(image.At(image_x, image_y));
      }
      built_for = image_y;
    }
    std::copy(row_pixels.begin(), row_pixels.end(),
              out + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width_px));
  }
}

PixelRect PlaceInOutput(const FrameLayout& layout, int output_width_px, int output_height_px) {
  PixelRect placed;
  // The tighter direction decides: 640x480 in 1920x1080 gives min(3, 2) = 2, so 1280x960 at (320,
  // 60). Zero means that at least one direction is too small.
  const int times = std::min(output_width_px / layout.width_px, output_height_px / layout.height_px);
  if (times >= 1) {
    placed.width_px = layout.width_px * times;
    placed.height_px = layout.height_px * times;
  } else {
    // Smaller than the picture: as large as the shape allows.
    const std::int64_t by_width_h =
        static_cast<std::int64_t>(output_width_px) * layout.height_px / layout.width_px;
    // For 640x480 in 600x300, the full width would need 450 lines, so the height limits it and the
    // picture becomes 400x300.
    if (by_width_h <= output_height_px) {
      placed.width_px = output_width_px;
      placed.height_px = static_cast<int>(by_width_h);
    } else {
      placed.height_px = output_height_px;
      placed.width_px = static_cast<int>(static_cast<std::int64_t>(output_height_px) *
                                         layout.width_px / layout.height_px);
    }
    // In a very narrow or flat output the division can give 0, so each side keeps at least one
    // pixel.
    placed.width_px = std::max(placed.width_px, 1);
    placed.height_px = std::max(placed.height_px, 1);
  }
  placed.x = (output_width_px - placed.width_px) / 2;
  placed.y = (output_height_px - placed.height_px) / 2;
  return placed;
}

TextCell CellAtOutputPoint(const FrameLayout& layout, const PixelRect& placed, int x, int y,
                           int width_cols, int cell_height_px) {
  width_cols = std::max(width_cols, 1);
  cell_height_px = std::max(cell_height_px, 1);
  // Into the picture, then into the image.
  const std::int64_t frame_x =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(x - placed.x) * layout.width_px /
                                   std::max(placed.width_px, 1),
                               0, layout.width_px - 1);
  const std::int64_t frame_y =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(y - placed.y) * layout.height_px /
                                   std::max(placed.height_px, 1),
                               0, layout.height_px - 1);
  const int image_x = layout.ImageCol(static_cast<int>(frame_x));
  const int image_y = layout.ImageRow(static_cast<int>(frame_y));
  TextCell cell;
  // With 80 columns on 640 pixels, image column 639 gives 79 + 1 = 80. Points in the margins were
  // already clamped to the picture's edge, so they give the nearest edge cell.
  cell.col = std::clamp(image_x * width_cols / layout.image_width_px + 1, 1, width_cols);
  cell.row = std::clamp(image_y / cell_height_px + 1, 1, TextScreen::kRows);
  return cell;
}

}  // namespace pc
