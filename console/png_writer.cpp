/*
 * Turns the console's rendered display into an RGB file through libpng's simplified interface,
 * reporting failure by the return value and a message that names the path.
 */
#include "console/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace pc {

bool WritePng(const RgbImage& image, const std::string& path, std::string& error) {
  if (image.width_px <= 0 || image.height_px <= 0) {
    error = "cannot write " + path + ": the image is empty";
    return false;
  }
  // Three bytes per pixel without row padding, which is what the row stride of 0 passed below
  // tells libpng to expect.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (Rgb p : image.pixels) {
    rgb.push_back(p.r);
    rgb.push_back(p.g);
    rgb.push_back(p.b);
  }
  png_image png;
  // libpng requires the structure to be zeroed and its version set before use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width_px);
  png.height = static_cast<png_uint_32>(image.height_px);
  png.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  if (!ok) error = "cannot write " + path + ": " + png.message;
  png_image_free(&png);
  return ok;
}

bool WriteDisplayPng(Console& console, const std::string& path, std::string& error) {
  return WritePng(RenderDisplay(console), path, error);
}

}  // namespace pc
