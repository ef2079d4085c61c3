#include "console/video_adapter.h"

#include <algorithm>

namespace pc {
namespace {

// The display modes of the PC graphics layer.
constexpr DisplayMode kModes[] = {
    // number, width, height, colours, cell width, cell height, text columns
    {0, 640, 400, 16, 8, 16, 80},    // text, 80 x 25 characters
    {1, 320, 200, 4, 8, 8, 40},      // colour graphics adapter, 4 of two fixed palettes
    {2, 640, 200, 2, 8, 8, 80},      // colour graphics adapter, 2 colours
    {3, 720, 348, 2, 9, 14, 80},     // monochrome graphics card
    {4, 640, 400, 2, 8, 16, 80},     // 640 x 400, 2 colours
    {7, 320, 200, 16, 8, 8, 40},     // enhanced adapter, 16 colours
    {8, 640, 200, 16, 8, 8, 80},     // enhanced adapter, 16 colours
    {9, 640, 350, 16, 8, 14, 80},    // enhanced adapter, 16 of 64 colours
    {10, 640, 350, 4, 8, 14, 80},    // enhanced adapter on the monochrome monitor, 4 attributes
    {11, 640, 480, 2, 8, 16, 80},    // video graphics array, 2 colours
    {12, 640, 480, 16, 8, 16, 80},   // video graphics array, 16 colours
    {13, 320, 200, 256, 8, 8, 40},   // video graphics array, 256 colours
};

constexpr Rgb kPcColors[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The three colours of the two palettes of the 320 x 200 colour mode, as colour numbers.
constexpr int kCgaPalettes[2][3] = {{2, 4, 6}, {3, 5, 7}};

// A colour of the enhanced adapter: bits 2, 1, 0 give two thirds of red, green and
// blue, bits 5, 4, 3 the remaining third.
Rgb EgaColorRgb(int value) {
  auto level = [value](int strong_bit, int weak_bit) {
    return static_cast<std::uint8_t>(((value >> strong_bit) & 1) * 0xAA + ((value >> weak_bit) & 1) * 0x55);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The monochrome monitor's display states for the background of mode 10 (off, blinking
// between two levels, normal, intensified), shown as their first level.
constexpr Rgb kMonoLevels[9] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// A 6-bit level of the video graphics array's colour converter as an 8-bit one.
std::uint8_t DacLevel(int level_6bit) {
  return static_cast<std::uint8_t>((level_6bit << 2) | (level_6bit >> 4));
}

// The video graphics array's 256 colours at power-on: the 16 colours, 16 greys, then
// 24 hues in three saturations at each of three intensities, the last 8 black.
std::array<Rgb, 256> VgaDefaultPalette() {
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 16; ++i) palette[static_cast<std::size_t>(i)] = kPcColors[i];
  constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t v = DacLevel(kGreys[i]);
    palette[static_cast<std::size_t>(16 + i)] = {v, v, v};
  }
  // The five levels of a hue ramp, for each intensity (high, medium, low) and
  // saturation (full, medium, low).
  constexpr int kRamps[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  std::size_t at = 32;
  for (const auto& ramp : kRamps) {
    // Around the wheel from blue: red rises, blue falls, green rises, red falls, blue
    // rises, green falls; each leg takes four steps of the ramp.
    int r = 0, g = 0, b = 4;
    int* legs[6] = {&r, &b, &g, &r, &b, &g};
    const int dirs[6] = {+1, -1, +1, -1, +1, -1};
    for (int leg = 0; leg < 6; ++leg) {
      for (int step = 0; step < 4; ++step) {
        palette[at++] = {DacLevel(ramp[r]), DacLevel(ramp[g]), DacLevel(ramp[b])};
        *legs[leg] += dirs[leg];
      }
    }
  }
  return palette;
}

}  // namespace

Rgb PcColorRgb(int color) { return kPcColors[color & 15]; }

const DisplayMode* FindDisplayMode(int number) {
  for (const DisplayMode& mode : kModes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

VideoAdapter::VideoAdapter() : mode_(&kModes[0]) { Select(0); }

ModeStatus VideoAdapter::Select(int mode_number) {
  const DisplayMode* mode = FindDisplayMode(mode_number);
  if (!mode) return ModeStatus::NoSuchMode;
  mode_ = mode;
  bitmap_ = mode->graphics() ? Bitmap(mode->width_px, mode->height_px, mode->colors) : Bitmap();
  palette_.fill(Rgb{});
  palette_set_ = 1;
  switch (mode->colors) {
    case 2:
      palette_[1] = kPcColors[15];
      foreground_ = 1;
      break;
    case 4:
      if (mode->number == 1) {
        ApplyPaletteSet();
      } else {  // normal, blinking (shown lit) and intensified video
        palette_[1] = palette_[2] = kPcColors[7];
        palette_[3] = kPcColors[15];
      }
      foreground_ = 3;
      break;
    case 256:
      palette_ = VgaDefaultPalette();
      foreground_ = 15;
      break;
    default:
      for (int i = 0; i < 16; ++i) palette_[static_cast<std::size_t>(i)] = kPcColors[i];
      foreground_ = mode->graphics() ? 15 : 7;
      break;
  }
  position_ = {mode->width_px / 2, mode->height_px / 2};
  return ModeStatus::Ok;
}

void VideoAdapter::ClearGraphics() {
  std::fill(bitmap_.pixels.begin(), bitmap_.pixels.end(), std::uint8_t{0});
  position_ = {mode_->width_px / 2, mode_->height_px / 2};
}

Rgb VideoAdapter::ColorRgb(int index) const {
  const int colors = mode_->colors;
  return palette_[static_cast<std::size_t>(((index % colors) + colors) % colors)];
}

ColorStatus VideoAdapter::SetBackground(int color) {
  switch (mode_->number) {
    case 1:
    case 7:
    case 8:
      if (color < 0 || color > 15) return ColorStatus::OutOfRange;
      palette_[0] = kPcColors[color];
      return ColorStatus::Ok;
    case 9:
      if (color < 0 || color > 63) return ColorStatus::OutOfRange;
      palette_[0] = EgaColorRgb(color);
      return ColorStatus::Ok;
    case 10:
      if (color < 0 || color > 8) return ColorStatus::OutOfRange;
      palette_[0] = kMonoLevels[color];
      return ColorStatus::Ok;
    default:
      return ColorStatus::NotInThisMode;
  }
}

ColorStatus VideoAdapter::SelectColorSet(int value) {
  if (mode_->number != 1) return SetBackground(value);
  if (value < 0 || value > 255) return ColorStatus::OutOfRange;
  palette_set_ = value & 1;
  ApplyPaletteSet();
  return ColorStatus::Ok;
}

void VideoAdapter::ApplyPaletteSet() {
  for (int i = 0; i < 3; ++i) {
    palette_[static_cast<std::size_t>(i + 1)] = kPcColors[kCgaPalettes[palette_set_][i]];
  }
}

ColorStatus VideoAdapter::SetPaletteRgb(int index, Rgb rgb) {
  if (index < 0 || index >= mode_->colors) return ColorStatus::OutOfRange;
  palette_[static_cast<std::size_t>(index)] = rgb;
  return ColorStatus::Ok;
}

ColorStatus VideoAdapter::SetForeground(int color) {
  if (color < 0 || color >= mode_->colors) return ColorStatus::OutOfRange;
  foreground_ = color;
  return ColorStatus::Ok;
}

}  // namespace pc
