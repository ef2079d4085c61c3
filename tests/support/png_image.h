// Reading PNG pictures back as RGB pixels, and comparing two of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zeltest {

struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row from the top
};

// Decodes the file into 8-bit RGB. On failure returns false and says why in `error`.
bool ReadPng(const std::filesystem::path& path, PngPixels& picture, std::string& error);

// What differs between two pictures: their sizes, or the count of differing pixels and
// the first few of them with both colours. Empty when they agree.
std::string PngDiff(const PngPixels& expected, const PngPixels& actual, int shown = 12);

}  // namespace zeltest
