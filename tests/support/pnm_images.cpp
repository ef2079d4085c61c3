/*
 * Builds RGB pictures in memory and passes them through netpbm's command-line converters, with PPM
 * files as the common format. Each converter runs in a shell and writes its result beside its
 * input file under another extension. The decoding functions then load that PPM with ReadPpm, and
 * give nothing if either the command or the reading fails.
 */
#include "support/pnm_images.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/zel_run.h"

namespace zeltest {
namespace fs = std::filesystem;
namespace {

// Makes a path one shell word. A quote inside closes the string, adds an escaped quote and reopens
// it: it's becomes 'it'\''s'.
std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Shell(const std::string& command) { return RunCommand({"/bin/sh", "-c", command}) == 0; }

// A binary PPM (P6, maximum 255) as pamtopnm and pngtopam write them.
std::optional<RgbPicture> ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  RgbPicture picture;
  if (!(in >> magic >> picture.width >> picture.height >> maxval) || magic != "P6" || maxval != 255) {
    return std::nullopt;
  }
  // Skips exactly one byte, since the first pixel bytes may themselves have the value of a blank.
  in.get();  // the one blank after the header
  picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  // A file with fewer pixel bytes than its header promises is refused.
  if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()))) {
    return std::nullopt;
  }
  return picture;
}

}  // namespace

RgbPicture MakePicture(int width, int height, const std::vector<std::uint32_t>& colors,
                       std::uint32_t (*pick)(int x, int y)) {
  RgbPicture picture{width, height, {}};
  picture.rgb.reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // `colors` must not be empty, as the remainder is taken by its size. A colour is 0xRRGGBB:
      // 0x112233 is stored as 11, 22, 33.
      const std::uint32_t c = colors[pick(x, y) % colors.size()];
      picture.rgb.push_back(static_cast<std::uint8_t>(c >> 16));
      picture.rgb.push_back(static_cast<std::uint8_t>(c >> 8));
      picture.rgb.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return picture;
}

bool NetpbmAvailable() {
  return Shell("command -v ppmtopcx && command -v pcxtoppm && command -v pngtopam >/dev/null 2>&1");
}

bool MakePcxWithNetpbm(const RgbPicture& picture, const std::string& options, const fs::path& pcx_path) {
  const fs::path ppm = fs::path(pcx_path).replace_extension(".source.ppm");
  {
    // The inner block closes the stream, so the PPM is fully written before ppmtopcx opens it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  }
  // The options stay unquoted so that the shell splits them into separate arguments.
  return Shell("ppmtopcx " + options + " " + Quoted(ppm) + " > " + Quoted(pcx_path) + " 2>/dev/null");
}

std::optional<RgbPicture> DecodeWithNetpbm(const fs::path& pcx_path) {
  const fs::path ppm = fs::path(pcx_path).replace_extension(".decoded.ppm");
  if (!Shell("pcxtoppm " + Quoted(pcx_path) + " > " + Quoted(ppm) + " 2>/dev/null")) return std::nullopt;
  return ReadPpm(ppm);
}

std::optional<RgbPicture> ReadPngWithNetpbm(const fs::path& png_path) {
  const fs::path ppm = fs::path(png_path).replace_extension(".ppm");
  if (!Shell("pngtopam " + Quoted(png_path) + " > " + Quoted(ppm) + " 2>/dev/null")) return std::nullopt;
  return ReadPpm(ppm);
}

// The rectangle must lie inside the picture, because nothing is clipped. In a picture 10 wide, x =
// 3 in row 2 starts at byte 3 * (2 * 10 + 3) = 69.
RgbPicture Crop(const RgbPicture& picture, int x, int y, int width, int height) {
  RgbPicture part{width, height, {}};
  for (int row = y; row < y + height; ++row) {
    const auto* from = picture.rgb.data() + 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x));
    part.rgb.insert(part.rgb.end(), from, from + 3 * static_cast<std::size_t>(width));
  }
  return part;
}

}  // namespace zeltest
