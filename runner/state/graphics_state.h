// What the graphics commands keep for the whole run of the runner: the display modes
// the probe found, the image stores and the clock reading that paces motion.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zel {

// The highest mode number the display probe tries.
inline constexpr int kProbedModes = 12;

// An image block as the display layer draws it: the width word, the height word and
// the pixel rows, word by word as the image file holds them.
using ImageBlock = std::vector<std::uint16_t>;

struct FramePosition {
  int x = 0;
  int y = 0;
};

struct GraphicsState {
  // Entry m is 1 when the probe could select display mode m (0 to 12).
  std::array<int, kProbedModes + 1> ModeAvailable{};

  // The image of ".GET", ".PUT" and ".MOV"; one word (0) until a file is read.
  ImageBlock ImageBuffer = ImageBlock(1, 0);
  // The four frames of ".LOA" and ".ANI", 1 to 4 (0 unused).
  std::array<ImageBlock, 5> AnimationFrames{ImageBlock(1, 0), ImageBlock(1, 0), ImageBlock(1, 0),
                                            ImageBlock(1, 0), ImageBlock(1, 0)};
  // Height and width of the image file read last, by ".GET" or ".LOA".
  double ImageHeight = 0.0;
  int ImageWidth = 0;
  // Where each of the four frames is, 1 to 4.
  std::array<FramePosition, 5> FramePositions{};

  // The clock reading (seconds since midnight) at the last look of a frame wait.
  double LastWaitTime = 0.0;
};

}  // namespace zel
