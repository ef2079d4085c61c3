/*
 * Converts between PNG or PPM pictures and the text image files of a display mode. RunImage reads
 * the arguments, looks up the mode and hands over to ToImageFile or ToPng. Both directions meet in
 * a bitmap of colour indices: one fills it from the picture's nearest palette colours and has the
 * painter take a block of words from it, the other has the painter draw such a block into it and
 * looks the indices up in the palette. A failing step prints its message through Fail and returns
 * false, which RunImage turns into a failed exit status.
 */
#include "tools/image_commands.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/bitmap.h"
#include "console/console.h"
#include "console/display_image.h"
#include "console/painter/graphics_painter.h"
#include "console/png_writer.h"
#include "console/video_adapter.h"
#include "tools/whole_text_files.h"

namespace zeltool {
namespace {

// An image file holds at most this many words: its count is a 16-bit number.
constexpr long kMaxWords = 32767;
// Pictures larger than any screen are refused before their pixels are read.
constexpr int kMaxPictureSide = 4096;

// Returning false lets a caller report and give up in one statement, "return Fail(...)".
bool Fail(const std::string& message) {
  std::cerr << "zeltool image: " << message << "\n";
  return false;
}

// Binary mode keeps line ends and any Ctrl+Z as they are stored. A file that cannot be opened
// gives nullopt, while an empty one gives an empty string, which the parsers then turn down
// themselves.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A PPM picture (P6 binary or P3 text, 8 bits per channel).
bool ReadPpm(const std::string& data, const std::string& path, pc::RgbImage& image) {
  std::istringstream in(data);
  std::string magic;
  in >> magic;
  // Reads the next number of the text, first skipping blanks and any number of "#" comment lines.
  // It returns false at the end of the data or at something that is no number. The P3 samples go
  // through it too, so comments may also stand between them.
  auto number = [&](long& value) {
    for (;;) {
      in >> std::ws;
      if (in.peek() != '#') break;
      std::string comment;
      std::getline(in, comment);
    }
    return static_cast<bool>(in >> value);
  };
  long width = 0;
  long height = 0;
  long maxval = 0;
  if (!number(width) || !number(height) || !number(maxval)) return Fail(path + ": a PPM header without its sizes");
  // The sides are tested before the pixels are allocated, so a header cannot ask for more than
  // 4096 x 4096 = 16,777,216 of them, and the product below cannot overflow.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return Fail(path + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels (1 to " + std::to_string(kMaxPictureSide) + " on each side)");
  }
  if (maxval < 1 || maxval > 255) return Fail(path + ": only PPM pictures of 8 bits a channel are read");
  image.width_px = static_cast<int>(width);
  image.height_px = static_cast<int>(height);
  image.pixels.assign(static_cast<std::size_t>(width * height), {});
  // Stretches a sample from 0..maxval to 0..255, rounding down: with a maxval of 15 a sample of 7
  // becomes 7 * 255 / 15 = 119. It relies on the test above that maxval is at least 1.
  auto scaled = [&](long v) { return static_cast<std::uint8_t>(v * 255 / maxval); };
  if (magic == "P6") {
    in.get();  // the one blank after the header
    for (pc::Rgb& px : image.pixels) {
      char rgb[3];
      if (!in.read(rgb, 3)) return Fail(path + ": the PPM picture ends before its last pixel");
      // The bytes pass through unsigned char because plain char may be signed; a sample of 200
      // would otherwise be scaled as -56.
      px = {scaled(static_cast<unsigned char>(rgb[0])), scaled(static_cast<unsigned char>(rgb[1])),
            scaled(static_cast<unsigned char>(rgb[2]))};
    }
    return true;
  }
  if (magic == "P3") {
    for (pc::Rgb& px : image.pixels) {
      long r = 0;
      long g = 0;
      long b = 0;
      if (!number(r) || !number(g) || !number(b)) return Fail(path + ": the PPM picture ends before its last pixel");
      // Text samples can be negative or of any size, and one outside 0..maxval would not fit into
      // a byte after scaling.
      if (r < 0 || g < 0 || b < 0 || r > maxval || g > maxval || b > maxval) {
        return Fail(path + ": a PPM value beyond the picture's maximum");
      }
      px = {scaled(r), scaled(g), scaled(b)};
    }
    return true;
  }
  return Fail(path + ": not a PNG or PPM picture");
}

// Uses libpng's simplified interface: the begin call reads the header and fills in the size, the
// finish call decodes the pixels. Between the two libpng holds memory, so a return from there has
// to call png_image_free first.
bool ReadPng(const std::string& data, const std::string& path, pc::RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
    return Fail(path + ": " + png.message);
  }
  if (png.width > static_cast<png_uint_32>(kMaxPictureSide) || png.height > static_cast<png_uint_32>(kMaxPictureSide)) {
    png_image_free(&png);
    return Fail(path + ": a picture larger than " + std::to_string(kMaxPictureSide) + " pixels on a side");
  }
  // Asking for this format makes libpng convert whatever the PNG holds, such as grey, palette or
  // 16-bit pixels, to three bytes a pixel. It has to be set before PNG_IMAGE_SIZE, which works out
  // the buffer from it.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // With no background given, libpng blends transparent pixels onto what the buffer already holds.
  // The vector starts as zeros, so transparent parts come out black.
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    return Fail(path + ": " + message);
  }
  image.width_px = static_cast<int>(png.width);
  image.height_px = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width_px) * static_cast<std::size_t>(image.height_px));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // A row stride of 0 leaves no padding between rows, so pixel i starts at byte 3 * i through
    // the whole picture.
    image.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  return true;
}

// The kind of picture is told from the first eight bytes, the PNG signature, and not from the file
// name. Anything else, including data shorter than eight bytes, goes to the PPM reader.
bool ReadPicture(const std::string& path, pc::RgbImage& image) {
  const std::optional<std::string> data = ReadWhole(path);
  if (!data) return Fail(path + ": cannot be read");
  if (data->size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(data->data()), 0, 8) == 0) {
    return ReadPng(*data, path, image);
  }
  return ReadPpm(*data, path, image);
}

// The mode's colour index nearest to a colour, by the sum of squared differences.
int NearestColor(const pc::VideoAdapter& video, pc::Rgb rgb) {
  int best = 0;
  long best_distance = std::numeric_limits<long>::max();
  for (int i = 0; i < video.mode().colors; ++i) {
    const pc::Rgb c = video.ColorRgb(i);
    const long dr = c.r - rgb.r;
    const long dg = c.g - rgb.g;
    const long db = c.b - rgb.b;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison gives a tie to the lower colour index. Differences of 10, 0 and -5
    // make a distance of 100 + 0 + 25 = 125.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// The numbers of an image file: separated by blanks, commas and line ends, a Ctrl+Z
// ending the text.
bool ReadImageNumbers(const std::string& data, const std::string& path, std::vector<long>& numbers) {
  std::string item;
  // Ends the number gathered so far. An empty item is no error, so a comma followed by blanks or a
  // line end counts as one separator.
  auto flush = [&]() {
    if (item.empty()) return true;
    std::size_t used = 0;
    long value = 0;
    try {
      value = std::stol(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole item must be used up: "12x" stops after two of its three characters and is
    // refused. The range takes both spellings of a 16-bit word, so -1 and 65535 are the same word
    // once ToPng has cast them.
    if (used != item.size() || value < -32768 || value > 65535) {
      return Fail(path + ": '" + item + "' is not a 16-bit number");
    }
    numbers.push_back(value);
    item.clear();
    return true;
  };
  for (char c : data) {
    if (c == '\x1a') break;
    if (c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
      if (!flush()) return false;
    } else {
      item += c;
    }
  }
  // The last number may have no separator after it, so it is still waiting in the item here.
  return flush();
}

bool ToImageFile(const pc::DisplayMode& mode, const std::string& in_path, const std::string& out_path) {
  pc::RgbImage picture;
  if (!ReadPicture(in_path, picture)) return false;
  pc::VideoAdapter video;
  // The palette belongs to the selected mode, so the mode must be set before NearestColor asks for
  // its colours.
  video.Select(mode.number);
  const pc::PaintMode paint = pc::PaintModeOf(mode);
  pc::Bitmap pixels(picture.width_px, picture.height_px, mode.colors);
  for (int y = 0; y < picture.height_px; ++y) {
    for (int x = 0; x < picture.width_px; ++x) {
      pixels.Set(x, y, static_cast<std::uint8_t>(NearestColor(video, picture.At(x, y))));
    }
  }
  pc::GraphicsPainter painter(pixels, paint);
  std::vector<std::uint16_t> block;
  // The corners are inclusive, hence the width and height less one.
  if (painter.GetImage(0, 0, picture.width_px - 1, picture.height_px - 1, block) != pc::PaintStatus::Ok) {
    return Fail(in_path + ": the picture cannot be taken as an image");
  }
  if (static_cast<long>(block.size()) > kMaxWords) {
    return Fail(in_path + ": " + std::to_string(picture.width_px) + " x " + std::to_string(picture.height_px) +
                " pixels take " + std::to_string(block.size()) + " words in mode " + std::to_string(mode.number) +
                "; an image file holds at most " + std::to_string(kMaxWords));
  }
  std::ostringstream out;
  out << block.size() << " " << picture.height_px << " " << picture.width_px << "\r\n";
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Words are written as signed numbers, ten to a line: 40000 appears as -25536. The last word
    // ends its line too, however many stand on it.
    out << static_cast<std::int16_t>(block[i]) << (i % 10 == 9 || i + 1 == block.size() ? "\r\n" : ",");
  }
  std::string error;
  if (!zeltool::ReplaceFile(out_path, out.str(), error)) return Fail(out_path + ": cannot be written: " + error);
  return true;
}

bool ToPng(const pc::DisplayMode& mode, const std::string& in_path, const std::string& out_path) {
  const std::optional<std::string> data = ReadWhole(in_path);
  if (!data) return Fail(in_path + ": cannot be read");
  std::vector<long> numbers;
  if (!ReadImageNumbers(*data, in_path, numbers)) return false;
  // The three leading numbers must be there, but the height and width among them are not used: the
  // size of the picture is taken from the block itself.
  if (numbers.size() < 3) return Fail(in_path + ": no word count, height and width at its start");
  const long count = numbers[0];
  if (count < 2 || count > kMaxWords) return Fail(in_path + ": a word count of " + std::to_string(count));
  // A count of 100 needs at least 103 numbers in the file. Numbers beyond the count are ignored.
  if (static_cast<long>(numbers.size()) - 3 < count) {
    return Fail(in_path + ": " + std::to_string(numbers.size() - 3) + " words where its count says " +
                std::to_string(count));
  }
  std::vector<std::uint16_t> block;
  for (long i = 0; i < count; ++i) block.push_back(static_cast<std::uint16_t>(numbers[static_cast<std::size_t>(3 + i)]));
  const pc::PaintMode paint = pc::PaintModeOf(mode);
  int width = 0;
  int height = 0;
  // The size comes from the file, so it is held to the same limit as a picture before a bitmap of
  // that size is made.
  if (!pc::GraphicsPainter::BlockSize(paint, block, width, height) || width < 1 || height < 1 ||
      width > kMaxPictureSide || height > kMaxPictureSide) {
    return Fail(in_path + ": an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  pc::Bitmap pixels(width, height, mode.colors);
  pc::GraphicsPainter painter(pixels, paint);
  if (painter.PutImage(0, 0, block, pc::DrawOp::Pset) != pc::PaintStatus::Ok) {
    return Fail(in_path + ": fewer words than a " + std::to_string(width) + " x " + std::to_string(height) +
                " image takes in mode " + std::to_string(mode.number));
  }
  pc::VideoAdapter video;
  video.Select(mode.number);
  pc::RgbImage image;
  image.width_px = width;
  image.height_px = height;
  for (std::uint8_t index : pixels.pixels) image.pixels.push_back(video.ColorRgb(index));
  std::string error;
  const auto write = [&image](const std::string& temp, std::string& why) { return pc::WritePng(image, temp, why); };
  if (!zeltool::ReplaceFileWith(out_path, write, error)) return Fail(out_path + ": " + error);
  return true;
}

}  // namespace

std::string ImageCommandsHelp() {
  return "  image to-img --mode=N IN OUT   a PNG or PPM picture to an image file of display\n"
         "                                 mode N (1 to 4, 7 to 13), each pixel the nearest\n"
         "                                 colour of the mode's palette\n"
         "  image to-png --mode=N IN OUT   an image file of mode N to a PNG picture\n";
}

ExitStatus RunImage(const std::vector<std::string>& args) {
  std::string direction;
  std::optional<int> mode_number;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg.rfind("--mode=", 0) == 0) {
      try {
        std::size_t used = 0;
        mode_number = std::stoi(arg.substr(7), &used);
        // Text after the number, as in "--mode=7x", makes the mode -1. That differs from leaving
        // the option out: the usage test below passes, and the user is told about the mode
        // instead.
        if (used != arg.size() - 7) mode_number = -1;
      } catch (const std::exception&) {
        mode_number = -1;
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "zeltool image: unknown option '" << arg << "'\n";
      return ExitStatus::kBadUsage;
    } else if (direction.empty()) {
      // The first argument that is no option is the direction and the others are files, so the
      // option may stand anywhere. A repeated --mode replaces the earlier one.
      direction = arg;
    } else {
      files.push_back(arg);
    }
  }
  if ((direction != "to-img" && direction != "to-png") || files.size() != 2 || !mode_number) {
    std::cerr << "usage: zeltool image to-img|to-png --mode=N IN OUT\n";
    return ExitStatus::kBadUsage;
  }
  const pc::DisplayMode* mode = pc::FindDisplayMode(*mode_number);
  if (mode == nullptr || !mode->graphics()) {
    std::cerr << "zeltool image: no graphics mode " << *mode_number << " (1 to 4, 7 to 13)\n";
    return ExitStatus::kBadUsage;
  }
  const bool done = direction == "to-img" ? ToImageFile(*mode, files[0], files[1]) : ToPng(*mode, files[0], files[1]);
  return done ? ExitStatus::kDone : ExitStatus::kFailed;
}

}  // namespace zeltool
