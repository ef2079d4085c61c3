// RGB pictures for the picture tests, and netpbm's converters run on them: fixtures made
// by ppmtopcx, reference decodings by pcxtoppm, PNG dumps read through pngtopam.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row

  std::uint32_t At(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
  friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};

// A picture whose pixel (x, y) has the colour colors[pick(x, y) % colors.size()].
RgbPicture MakePicture(int width, int height, const std::vector<std::uint32_t>& colors,
                       std::uint32_t (*pick)(int x, int y));

// Whether ppmtopcx, pcxtoppm and pngtopam are on PATH.
bool NetpbmAvailable();

// Writes the picture as PPM and turns it into a PCX file with ppmtopcx and its options
// (e.g. "-packed", "-8bit", "-24bit", "-planes=4"). False when ppmtopcx failed.
bool MakePcxWithNetpbm(const RgbPicture& picture, const std::string& options,
                       const std::filesystem::path& pcx_path);

// The picture as pcxtoppm decodes the file; nothing when it refuses it.
std::optional<RgbPicture> DecodeWithNetpbm(const std::filesystem::path& pcx_path);

// A PNG file (such as a --png-out dump) read through pngtopam.
std::optional<RgbPicture> ReadPngWithNetpbm(const std::filesystem::path& png_path);

// The part of a picture from (x, y), `width` by `height` pixels.
RgbPicture Crop(const RgbPicture& picture, int x, int y, int width, int height);

}  // namespace zeltest
