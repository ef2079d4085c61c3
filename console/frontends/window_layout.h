// How the window frontend lays the display out: the picture in the window at a whole
// factor of the display's pixels, the shape of a 4:3 monitor or square pixels, the
// picture in a bigger output (fullscreen), and the text cell under the pointer. Pure
// arithmetic, without the window library, so that it can be tested on its own.
#pragma once

#include <cstdint>

#include "console/display_image.h"

namespace pc {

enum class PixelAspect {
  Monitor4x3,  // every mode fills the shape of a 4:3 monitor, as on the PC
  Square,      // each pixel of the display is a square of window pixels
};

// The width every mode is brought to before the scale applies: the 320-pixel modes are
// drawn twice as wide, so that all modes show at about the same size.
inline constexpr int kBaseWidthPx = 640;

// The picture of one display image in the window.
struct FrameLayout {
  int image_width_px = 0;
  int image_height_px = 0;
  int width_px = 0;   // the picture in the window
  int height_px = 0;
  int column_factor = 1;  // window columns per image column, a whole number

  // The image pixel a picture pixel shows. Columns repeat `column_factor` times; rows
  // repeat a whole number of times with square pixels, and otherwise by nearest
  // neighbour, some once more than others, to give the 4:3 shape.
  int ImageCol(int x) const { return x / column_factor; }
  int ImageRow(int y) const {
    return static_cast<int>(static_cast<std::int64_t>(y) * image_height_px / height_px);
  }
};

// The picture of an image at a scale (1 or more).
FrameLayout LayoutFor(int image_width_px, int image_height_px, int scale, PixelAspect aspect);

// The largest scale from `wanted_scale` down to 1 whose picture fits in the given room
// (the usable part of the desktop); 1 when none does.
int FittingScale(int image_width_px, int image_height_px, int wanted_scale, PixelAspect aspect,
                 int room_width_px, int room_height_px);

// Draws the image into `out` (width_px x height_px pixels, 0x00RRGGBB each).
void ScaleImage(const RgbImage& image, const FrameLayout& layout, std::uint32_t* out);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width_px = 0;
  int height_px = 0;
  friend bool operator==(PixelRect, PixelRect) = default;
};

// Where the picture goes in an output of the given size (the window, or the whole
// screen in fullscreen): centred, at the largest whole multiple of its size that fits,
// or made smaller with its shape kept when it does not fit at all.
PixelRect PlaceInOutput(const FrameLayout& layout, int output_width_px, int output_height_px);

// The text cell under a point of the output, row and column counted from 1 and kept on
// the screen: the image is cut into `width_cols` columns and rows of `cell_height_px`
// lines (25 rows at most).
struct TextCell {
  int row = 1;
  int col = 1;
  friend bool operator==(TextCell, TextCell) = default;
};
TextCell CellAtOutputPoint(const FrameLayout& layout, const PixelRect& placed, int x, int y,
                           int width_cols, int cell_height_px);

}  // namespace pc
