/*
 * Decodes PNG files with libpng's simplified API and describes how two decoded pictures differ.
 * ReadPng fills a PngPixels with tightly packed RGB bytes, and PngDiff relies on that layout to
 * find the same pixel in both pictures.
 */
#include "support/png_image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace zeltest {

bool ReadPng(const std::filesystem::path& path, PngPixels& picture, std::string& error) {
  png_image png;
  // libpng expects a zeroed structure with its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = "cannot read " + path.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 2 x 2 pixels in RGB
  // need 12 bytes.
  png.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  picture.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  if (png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    error = "cannot decode " + path.string() + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

namespace {

std::string Hex(const std::uint8_t* p) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
  return text;
}

}  // namespace

std::string PngDiff(const PngPixels& expected, const PngPixels& actual, int shown) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return "picture is " + std::to_string(actual.width) + " x " + std::to_string(actual.height) +
           ", expected " + std::to_string(expected.width) + " x " + std::to_string(expected.height);
  }
  std::string first;
  long count = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      // In a picture 4 pixels wide, (2,1) starts at byte (1 * 4 + 2) * 3 = 18.
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.width) +
                              static_cast<std::size_t>(x)) * 3;
      if (std::memcmp(&expected.rgb[at], &actual.rgb[at], 3) == 0) continue;
      // Counts each difference but describes only the first `shown`: 20 differing pixels with a
      // limit of 12 give a count of 20 and 12 entries.
      if (count++ < shown) {
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(&actual.rgb[at]) +
                 " not " + Hex(&expected.rgb[at]) + ";";
      }
    }
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ, the first:" + first;
}

}  // namespace zeltest
