// PNG files of the display (the --png-out screenshot).
#pragma once

#include <string>

#include "console/display_image.h"

namespace pc {

class Console;

// Writes the image as an 8-bit RGB PNG file. On failure returns false and says why.
bool WritePng(const RgbImage& image, const std::string& path, std::string& error);

// The display as RenderDisplay draws it.
bool WriteDisplayPng(Console& console, const std::string& path, std::string& error);

}  // namespace pc
