// The drawing operations of a graphics screen, as the PC graphics layer draws them:
// points, lines, ellipse arcs, flood fill, the graphics macro language and image blocks.
// A painter wraps the bitmap of one display mode and keeps the graphics state that
// drawing needs; whoever owns the video adapter makes one per mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/bitmap.h"

namespace pc {

// How the pixels of a mode sit in an image block (and in video memory).
enum class PixelLayout {
  Packed,  // each row one run of bits, leftmost pixel in the highest bits
  Planar,  // each row as its bit planes, one bit of each pixel per plane
};

// What a painter needs to know of a display mode; the video adapter fills it in.
struct PaintMode {
  int width_px = 0;
  int height_px = 0;
  int colors = 2;
  PixelLayout layout = PixelLayout::Packed;
  int bits_per_pixel = 1;  // Packed: 1, 2 or 8. Planar: the number of planes.
  // The pixel aspect: how tall a pixel is drawn for each unit of its width, inverted.
  // 4/3 x height / width of the screen (5/6 in 320 x 200, 5/12 in 640 x 200).
  double pixel_aspect = 1.0;
  // The colour of drawing right after a mode change: 3 in mode 1, 1 in the 2-colour
  // modes, 15 in the 16- and 256-colour modes.
  int default_foreground = 1;
};

// The pixel aspect of a screen shown on a 4:3 display.
double ScreenPixelAspect(int width_px, int height_px);

// How an image block meets the pixels below it.
enum class DrawOp { Pset, Preset, And, Or, Xor };

// What to do with the part of an image block that lies off the screen.
enum class OffScreen {
  Clip,    // draw the part on the screen
  Refuse,  // draw nothing and report PaintStatus::OffScreen, as the PC's block draw does
};

enum class PaintStatus {
  Ok,
  BadArgument,  // a value the graphics layer rejects ("Illegal function call")
  Overflow,     // a number or a position too large for the graphics layer ("Overflow")
  OffScreen,    // an image block that would not lie wholly on the screen
};

struct EllipseArc {
  int center_x = 0;
  int center_y = 0;
  int radius = 0;
  int color = 0;
  // Radians counter-clockwise from the positive x axis, -2 pi to 2 pi. A negative
  // angle also draws the radius line from the centre to that end of the arc.
  double start_rad = 0.0;
  double stop_rad = 6.283185307179586;
  // Vertical over horizontal radius; none means the mode's pixel aspect. Below 1 the
  // radius is the horizontal one, above 1 the vertical one.
  std::optional<double> aspect;
};

// The state of the graphics macro language that lasts from one figure to the next.
struct MacroState {
  int color = 0;
  int scale = 4;      // S: moves are scaled by scale / 4
  int angle_deg = 0;  // A n (n x 90) or TA n, whichever came last
  bool angle_by_turn = false;  // set by TA, cleared by A
};

class GraphicsPainter {
 public:
  // The bitmap must outlive the painter and have the mode's size.
  GraphicsPainter(Bitmap& bitmap, const PaintMode& mode);

  const PaintMode& mode() const { return mode_; }
  Bitmap& bitmap() { return bitmap_; }

  int foreground() const { return foreground_; }
  void SetForeground(int color) { foreground_ = color; }
  // The colour of the last drawing operation, which a figure without C draws in.
  int last_color() const { return macro_.color; }
  int x() const { return x_; }
  int y() const { return y_; }
  void SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
  }
  const MacroState& macro_state() const { return macro_; }

  // All pixels to one colour; the graphics position back at the centre.
  void Clear(int color = 0);

  // Points, lines, circles and fills take colours 0 to 255; one beyond the mode's
  // last colour is drawn in the last.
  // A point in the foreground colour, or in the colour given; it becomes the position.
  void SetPoint(int x, int y);
  void SetPoint(int x, int y, int color);
  // A solid line; the end point becomes the position.
  void Line(int x1, int y1, int x2, int y2);
  void Line(int x1, int y1, int x2, int y2, int color);
  // BadArgument for a negative radius, an angle beyond 2 pi or a colour number outside
  // 0 to 255; the centre becomes the position.
  PaintStatus Ellipse(const EllipseArc& arc);
  // Paints the area around (x, y) that no pixel of the border colour encloses; a
  // start point on the border colour or off the screen paints nothing. The point
  // becomes the position. BadArgument for a colour number outside 0 to 255.
  PaintStatus FloodFill(int x, int y, int fill_color, int border_color);
  // Draws a figure of the graphics macro language from the current position. A bad
  // string draws what comes before the fault and reports BadArgument or Overflow.
  PaintStatus Draw(std::string_view macro);

  // The pixels of the rectangle between two corners as an image block; BadArgument
  // when a corner lies off the screen.
  PaintStatus GetImage(int x1, int y1, int x2, int y2, std::vector<std::uint16_t>& block) const;
  // Draws an image block with its top left corner at (x, y). BadArgument for a block
  // shorter than its size words say.
  PaintStatus PutImage(int x, int y, std::span<const std::uint16_t> block, DrawOp op,
                       OffScreen off_screen = OffScreen::Clip);
  // The width and height of an image block, from its first two words.
  static bool BlockSize(const PaintMode& mode, std::span<const std::uint16_t> block, int& width_px,
                        int& height_px);

 private:
  // A colour by the bits the mode has (a figure's C), or the nearest the mode has.
  int Mask(int color) const;
  int Nearest(int color) const;
  static bool ColorNumber(int color);
  void Plot(int x, int y, int color);
  void PlotLine(int x1, int y1, int x2, int y2, int color);
  void PlotArc(const EllipseArc& arc, double aspect);
  void Fill(int x, int y, int fill_color, int border_color);
  int RowBytes(int width_px) const;

  Bitmap& bitmap_;
  PaintMode mode_;
  int foreground_;
  int x_;
  int y_;
  MacroState macro_;
};

}  // namespace pc
