// The PC's video adapter: the display modes a program can select, the palette that
// gives each colour index its colour, the foreground colour and graphics position of a
// graphics screen, and the bitmap that holds its pixels. The character grid lives in
// the console's TextScreen; the console draws it into the bitmap (console.h).
#pragma once

#include <array>
#include <cstdint>

#include "console/bitmap.h"

namespace pc {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// The colour of each of the PC's 16 colour numbers (0 black, 1 blue, ... 6 brown,
// 7 white, 8 grey, ... 14 yellow, 15 high-intensity white).
Rgb PcColorRgb(int color);

// One row of the display-mode table.
struct DisplayMode {
  int number = 0;
  int width_px = 0;
  int height_px = 0;
  int colors = 16;          // colour indices of the mode: 2, 4, 16 or 256
  int cell_width_px = 8;    // 9 on the monochrome graphics card, whose 720 pixels hold 80 columns
  int cell_height_px = 16;  // 8 in the 200-line modes, 14 in the 348- and 350-line ones, else 16
  int text_cols = 80;       // columns of the character grid: 40 on the 320-pixel displays
  // Rows of the character grid. The 480-line modes would fit 30 rows of 16 pixels; the
  // grid keeps the 25 rows of the text screen in every mode, so that text, cursor
  // positions and screen dumps stay the same, and leaves the last 80 lines to drawing.
  int text_rows = 25;
  bool graphics() const { return number != 0; }
};

// The row of a mode number, nullptr for numbers that name no mode (5, 6, negative
// numbers and those above 13). Mode 0 is the 80-column text screen, as it is shown:
// 640 x 400 pixels with the 16-row font.
const DisplayMode* FindDisplayMode(int number);

enum class ModeStatus { Ok, NoSuchMode };

enum class ColorStatus {
  Ok,
  OutOfRange,     // not a colour, palette or background this mode has
  NotInThisMode,  // the mode has no such setting
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
};

class VideoAdapter {
 public:
  VideoAdapter();  // the text screen, mode 0

  // Switches to a mode: a cleared bitmap of its size (none in text mode), its default
  // palette, the foreground colour of its largest index below 16 (3 in mode 1, 1 in
  // the 2-colour modes, 15 in the 16- and 256-colour ones) and the graphics position at
  // the centre of the screen. A number that names no mode changes nothing.
  ModeStatus Select(int mode_number);
  const DisplayMode& mode() const { return *mode_; }

  Bitmap& bitmap() { return bitmap_; }
  const Bitmap& bitmap() const { return bitmap_; }
  // All pixels to colour 0 (which shows the background colour), the graphics position
  // back at the centre.
  void ClearGraphics();

  // The colour an index shows in the current mode; indices past the mode's colours
  // wrap as they do in the bitmap.
  Rgb ColorRgb(int index) const;

  // The background, the colour that index 0 shows: 0 to 15 in modes 1, 7 and 8, 0 to 63
  // (the 64 colours of the enhanced adapter) in mode 9, 0 to 8 (the display states of
  // the monochrome monitor) in mode 10.
  ColorStatus SetBackground(int color);
  // The second argument of the colour selection: in mode 1 the palette, an even number
  // choosing palette 0 (green, red, brown) and an odd one palette 1 (cyan, magenta,
  // white), 0 to 255; in modes 7 to 10 the background, as SetBackground.
  ColorStatus SelectColorSet(int value);
  int palette_set() const { return palette_set_; }
  // An index takes any colour, as a picture's own palette needs.
  ColorStatus SetPaletteRgb(int index, Rgb rgb);

  // The colour of drawing and of text on a graphics screen.
  int foreground() const { return foreground_; }
  ColorStatus SetForeground(int color);

  // The last point a drawing operation referenced.
  Point position() const { return position_; }
  void SetPosition(Point point) { position_ = point; }

 private:
  void ApplyPaletteSet();

  const DisplayMode* mode_;
  Bitmap bitmap_;
  std::array<Rgb, 256> palette_{};
  int palette_set_ = 1;
  int foreground_ = 7;
  Point position_;
};

}  // namespace pc
