#include "pcxview/pcx_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/pnm_images.h"
#include "support/zel_run.h"

namespace pcx {
namespace {

namespace fs = std::filesystem;
using zeltest::RgbPicture;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint32_t> DistinctColors(int count) {
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < count; ++i) {
    colors.push_back((static_cast<std::uint32_t>(i * 53 % 256) << 16) |
                     (static_cast<std::uint32_t>((i * 101 + 7) % 256) << 8) |
                     static_cast<std::uint32_t>(i * 197 % 256));
  }
  return colors;
}

std::uint32_t Pattern(int x, int y) { return static_cast<std::uint32_t>(x * 7 + y * 13 + x * y); }

// The decoded picture in RGB through the file's own palette.
RgbPicture InRgb(const DecodedPicture& picture, std::span<const std::uint8_t> file) {
  if (picture.format == PixelFormat::Rgb) return {picture.width_px, picture.height_px, picture.pixels};
  std::array<pc::Rgb, 256> palette{};
  if (auto trailing = TrailingPalette(file); trailing && file[3] == 8) {
    palette = *trailing;
  } else if (auto header = HeaderPalette(file)) {
    std::copy(header->begin(), header->end(), palette.begin());
  }
  RgbPicture rgb{picture.width_px, picture.height_px, {}};
  for (std::uint8_t index : picture.pixels) {
    rgb.rgb.insert(rgb.rgb.end(), {palette[index].r, palette[index].g, palette[index].b});
  }
  return rgb;
}

struct DepthCase {
  const char* name;
  int colors;
  const char* options;
  int bits_per_pixel;
  int planes;
};

// Every depth ppmtopcx writes, on a picture 37 pixels wide, so that the last byte of a
// line is partly used and the lines of the 1-bit depths have an odd byte count.
const DepthCase kDepths[] = {
    {"two_colours_one_plane", 2, "", 1, 1},
    {"four_colours_two_planes", 4, "", 1, 2},
    {"eight_colours_three_planes", 8, "", 1, 3},
    {"sixteen_colours_four_planes", 16, "", 1, 4},
    {"two_colours_four_planes", 2, "-planes=4", 1, 4},
    {"four_colours_packed", 4, "-packed", 2, 1},
    {"sixteen_colours_packed", 16, "-packed", 4, 1},
    {"sixteen_colours_in_eight_bits", 16, "-8bit", 8, 1},
    {"two_hundred_colours", 200, "", 8, 1},
    {"true_colour", 64, "-24bit", 8, 3},
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class PcxDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PcxDepth, DecodesAsPcxtoppmDoes) {
  if (!zeltest::NetpbmAvailable()) GTEST_SKIP() << "netpbm is not installed (scripts/install-deps.sh)";
  const DepthCase& c = GetParam();
  zeltest::TempDir dir;
  const RgbPicture source = zeltest::MakePicture(37, 11, DistinctColors(c.colors), Pattern);
  ASSERT_TRUE(zeltest::MakePcxWithNetpbm(source, c.options, dir / "PIC.PCX"));
  const std::vector<std::uint8_t> file = ReadBytes(dir / "PIC.PCX");
  ASSERT_EQ(file[3], c.bits_per_pixel);
  ASSERT_EQ(file[65], c.planes);

  DecodedPicture decoded;
  ASSERT_EQ(DecodePicture(file, decoded), PcxStatus::Ok);
  EXPECT_EQ(decoded.rows_complete, 11);
  const std::optional<RgbPicture> reference = zeltest::DecodeWithNetpbm(dir / "PIC.PCX");
  ASSERT_TRUE(reference);
  EXPECT_TRUE(InRgb(decoded, file) == *reference);
  EXPECT_TRUE(*reference == source);
}

INSTANTIATE_TEST_SUITE_P(AllDepths, PcxDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

// A small file made by hand: 16 colours packed in 4 bits, `width` by `height`, the given
// coded bytes after the header.
std::vector<std::uint8_t> HandMade(int width, int height, int bytes_per_line, std::vector<std::uint8_t> data,
                                   int bits_per_pixel = 4, int planes = 1) {
  std::vector<std::uint8_t> file(kHeaderBytes, 0);
  file[0] = kPcxMarker;
  file[1] = 5;
  file[2] = 1;
  file[3] = static_cast<std::uint8_t>(bits_per_pixel);
  file[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
  file[9] = static_cast<std::uint8_t>((width - 1) >> 8);
  file[10] = static_cast<std::uint8_t>((height - 1) & 0xFF);
  file[11] = static_cast<std::uint8_t>((height - 1) >> 8);
  for (int i = 0; i < 16; ++i) file[static_cast<std::size_t>(16 + 3 * i)] = static_cast<std::uint8_t>(i * 16);
  file[65] = static_cast<std::uint8_t>(planes);
  file[66] = static_cast<std::uint8_t>(bytes_per_line & 0xFF);
  file[67] = static_cast<std::uint8_t>(bytes_per_line >> 8);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

TEST(PcxRuns, ARunPastTheEndOfALineGoesOnInTheNextAndPaddingIsDropped) {
  // 2 x 3 pixels, 3 bytes a line (two of them padding): one run of 5 bytes 0x12 covers
  // the first line and two bytes of the second; then a literal 0x34 ends line two; the
  // third line is one run of 3 bytes 0x56.
  const auto file = HandMade(2, 3, 3, {0xC5, 0x12, 0x34, 0xC3, 0x56});
  DecodedPicture decoded;
  ASSERT_EQ(DecodePicture(file, decoded), PcxStatus::Ok);
  EXPECT_EQ(decoded.rows_complete, 3);
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{1, 2, 1, 2, 5, 6}));
}

TEST(PcxRuns, UncodedFilesAndRunsOfZeroBytes) {
  auto stored = HandMade(2, 2, 1, {0xAB, 0xCD});
  stored[2] = 0;  // stored as it is
  DecodedPicture decoded;
  ASSERT_EQ(DecodePicture(stored, decoded), PcxStatus::Ok);
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{0xA, 0xB, 0xC, 0xD}));
  // A run of no bytes writes nothing.
  ASSERT_EQ(DecodePicture(HandMade(2, 1, 1, {0xC0, 0x77, 0x12}), decoded), PcxStatus::Ok);
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{1, 2}));
}

struct BadFileCase {
  const char* name;
  std::vector<std::uint8_t> file;
  PcxStatus status;
  int rows_complete;
};

std::vector<BadFileCase> BadFiles() {
  std::vector<BadFileCase> cases;
  const auto good = HandMade(4, 3, 2, {0x12, 0x34, 0xC2, 0x56, 0x78, 0x9A});
  cases.push_back({"good", good, PcxStatus::Ok, 3});
  cases.push_back({"empty", {}, PcxStatus::NotPcx, 0});
  cases.push_back({"header_cut_short", std::vector<std::uint8_t>(good.begin(), good.begin() + 127), PcxStatus::NotPcx, 0});
  auto marker = good;
  marker[0] = 11;
  cases.push_back({"wrong_marker_byte", marker, PcxStatus::NotPcx, 0});
  cases.push_back({"no_data", std::vector<std::uint8_t>(good.begin(), good.begin() + 128), PcxStatus::Ok, 0});
  cases.push_back({"cut_in_the_second_line", std::vector<std::uint8_t>(good.begin(), good.end() - 3), PcxStatus::Ok, 1});
  cases.push_back({"ends_with_a_run_count", HandMade(4, 2, 2, {0x12, 0x34, 0xC2}), PcxStatus::Ok, 1});
  cases.push_back({"run_past_the_end_of_the_file", HandMade(4, 2, 2, {0xFF, 0x11}), PcxStatus::Ok, 2});
  cases.push_back({"zero_bytes_per_line", HandMade(4, 3, 0, {0x12}), PcxStatus::BadHeader, 0});
  cases.push_back({"line_too_short_for_the_width", HandMade(9, 1, 1, {0x12}), PcxStatus::Ok, 1});
  auto backwards = good;
  backwards[4] = 5;  // x_min past x_max
  cases.push_back({"x_min_past_x_max", backwards, PcxStatus::BadHeader, 0});
  cases.push_back({"huge_and_nearly_empty", HandMade(65535, 65535, 65535, {0xFF, 0x00}), PcxStatus::BadHeader, 0});
  cases.push_back({"tall_and_nearly_empty", HandMade(8, 65535, 4, {0xFF, 0x00}), PcxStatus::Ok, 15});
  auto version = good;
  version[1] = 6;
  cases.push_back({"unknown_version", version, PcxStatus::BadHeader, 0});
  auto encoding = good;
  encoding[2] = 2;
  cases.push_back({"unknown_encoding", encoding, PcxStatus::BadHeader, 0});
  cases.push_back({"three_bits_a_pixel", HandMade(4, 1, 2, {0x12, 0x34}, 3, 1), PcxStatus::Unsupported, 0});
  cases.push_back({"five_planes", HandMade(4, 1, 2, {0x12, 0x34}, 1, 5), PcxStatus::Unsupported, 0});
  cases.push_back({"no_planes", HandMade(4, 1, 2, {0x12, 0x34}, 1, 0), PcxStatus::Unsupported, 0});
  return cases;
}

// Draws the file at a few places over a 16-colour bitmap; it must not touch memory it
// does not own (the sanitizer build checks) nor hang.
void DrawAtSomePlaces(std::span<const std::uint8_t> file) {
  pc::VideoAdapter video;
  video.Select(9);
  for (pc::Point at : {pc::Point{0, 0}, pc::Point{-3, -2}, pc::Point{638, 348}, pc::Point{-70000, 5}}) {
    DrawPicture(file, video.bitmap(), at.x, at.y, video);
  }
}

TEST(PcxMalformed, EachBadFileFailsCleanlyOrGivesTheRowsThatDecoded) {
  for (const BadFileCase& c : BadFiles()) {
    SCOPED_TRACE(c.name);
    // Exactly as large as the file, so that a read past its end is seen.
    std::vector<std::uint8_t> file = c.file;
    DecodedPicture decoded;
    EXPECT_EQ(DecodePicture(file, decoded), c.status);
    EXPECT_EQ(decoded.rows_complete, c.rows_complete);
    DrawAtSomePlaces(file);
    HeaderPalette(file);
    TrailingPalette(file);
  }
}

TEST(PcxMalformed, EveryCutOfARealFileAndRandomDamageAreSurvived) {
  // A 16-colour picture in 4 planes, 256 colours with the palette at the end, true colour.
  std::vector<std::vector<std::uint8_t>> files;
  files.push_back(HandMade(19, 5, 10, std::vector<std::uint8_t>(200, 0xC7), 1, 4));
  auto indexed = HandMade(9, 4, 10, std::vector<std::uint8_t>(40, 0x21), 8, 1);
  indexed.push_back(kPalette256Marker);
  indexed.resize(indexed.size() + 768, 0x40);
  files.push_back(indexed);
  files.push_back(HandMade(5, 3, 6, std::vector<std::uint8_t>(60, 0xC4), 8, 3));
  std::mt19937 random(20261220);
  for (const auto& whole : files) {
    DecodedPicture all;
    ASSERT_EQ(DecodePicture(whole, all), PcxStatus::Ok);
    ASSERT_EQ(all.rows_complete, all.height_px);
    const std::size_t row_bytes = all.pixels.size() / static_cast<std::size_t>(all.height_px);
    // A cut file is no picture before its header is whole; after that it gives the
    // rows it holds, more as it grows, each as the whole file has it.
    int rows_before = 0;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
      SCOPED_TRACE(size);
      std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      DecodedPicture decoded;
      const PcxStatus status = DecodePicture(cut, decoded);
      DrawAtSomePlaces(cut);
      if (size < kHeaderBytes) {
        EXPECT_EQ(status, PcxStatus::NotPcx);
        continue;
      }
      ASSERT_EQ(status, PcxStatus::Ok);
      EXPECT_GE(decoded.rows_complete, rows_before);
      rows_before = decoded.rows_complete;
      ASSERT_EQ(decoded.pixels.size(), all.pixels.size());
      const auto complete = static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(decoded.rows_complete));
      EXPECT_TRUE(std::equal(decoded.pixels.begin(), decoded.pixels.begin() + complete, all.pixels.begin()));
    }
    EXPECT_EQ(rows_before, all.height_px);
    // Damage past the marker byte gives a status, and a picture only of the size its
    // header gives, never more rows than it has.
    for (int round = 0; round < 300; ++round) {
      std::vector<std::uint8_t> damaged = whole;
      for (int n = 0; n < 4; ++n) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      damaged[0] = kPcxMarker;
      DecodedPicture decoded;
      if (DecodePicture(damaged, decoded) == PcxStatus::Ok) {
        EXPECT_LE(decoded.rows_complete, decoded.height_px);
        const std::size_t per_pixel = decoded.format == PixelFormat::Rgb ? 3 : 1;
        EXPECT_EQ(decoded.pixels.size(),
                  static_cast<std::size_t>(decoded.width_px) * static_cast<std::size_t>(decoded.height_px) * per_pixel);
      } else {
        EXPECT_EQ(decoded.rows_complete, 0);
      }
      DrawAtSomePlaces(damaged);
    }
  }
}

TEST(PcxMalformed, TheFilesOfTheCorpusFolderAreSurvived) {
  const fs::path corpus = fs::path(ZEL_SOURCE_DIR) / "tests" / "data" / "bad_inputs" / "pcx";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<std::uint8_t> file = ReadBytes(entry.path());
    DecodedPicture decoded;
    DecodePicture(file, decoded);
    DrawAtSomePlaces(file);
    ++files;
  }
  EXPECT_GT(files, 0) << "no files in " << corpus;
}

TEST(PcxPalettes, HeaderAndTrailingPalettes) {
  auto file = HandMade(2, 1, 1, {0x12});
  ASSERT_TRUE(HeaderPalette(file));
  EXPECT_EQ((*HeaderPalette(file))[3], (pc::Rgb{48, 0, 0}));
  EXPECT_FALSE(TrailingPalette(file));
  // A version 3 file was written without a palette.
  file[1] = 3;
  EXPECT_FALSE(HeaderPalette(file));

  // Two colours left alike by the writer are black and white.
  auto mono = HandMade(8, 1, 1, {0x0F}, 1, 1);
  std::fill(mono.begin() + 16, mono.begin() + 22, std::uint8_t{0});
  EXPECT_EQ((*HeaderPalette(mono))[0], (pc::Rgb{0, 0, 0}));
  EXPECT_EQ((*HeaderPalette(mono))[1], (pc::Rgb{0xFF, 0xFF, 0xFF}));

  auto indexed = HandMade(2, 1, 2, {0x05, 0x06}, 8, 1);
  indexed.push_back(kPalette256Marker);
  for (int i = 0; i < 256; ++i) indexed.insert(indexed.end(), {static_cast<std::uint8_t>(i), 1, 2});
  ASSERT_TRUE(TrailingPalette(indexed));
  EXPECT_EQ((*TrailingPalette(indexed))[200], (pc::Rgb{200, 1, 2}));
  // The palette is not taken for picture data.
  DecodedPicture decoded;
  ASSERT_EQ(DecodePicture(indexed, decoded), PcxStatus::Ok);
  EXPECT_EQ(decoded.pixels, (std::vector<std::uint8_t>{5, 6}));
  // A wrong marker byte: no palette.
  indexed[indexed.size() - 769] = 13;
  EXPECT_FALSE(TrailingPalette(indexed));
}

TEST(PcxDrawing, ClippedAtEveryEdgeAndDrawnWhereItFalls) {
  // 3 x 2 pixels: 1 2 3 / 4 5 6.
  const auto file = HandMade(3, 2, 2, {0x12, 0x30, 0x45, 0x60});
  pc::VideoAdapter video;
  video.Select(1);  // 320 x 200, 4 colours: indices wrap to 2 bits
  struct Case {
    pc::Point at;
    std::vector<std::pair<pc::Point, int>> pixels;
  };
  const Case cases[] = {
      {{0, 0}, {{{0, 0}, 1}, {{1, 0}, 2}, {{2, 0}, 3}, {{0, 1}, 0}, {{1, 1}, 1}, {{2, 1}, 2}}},
      {{-1, -1}, {{{0, 0}, 1}, {{1, 0}, 2}, {{2, 0}, 0}, {{0, 1}, 0}}},
      {{318, 199}, {{{318, 199}, 1}, {{319, 199}, 2}}},
  };
  for (const Case& c : cases) {
    video.Select(1);
    ASSERT_EQ(DrawPicture(file, video.bitmap(), c.at.x, c.at.y, video), PcxStatus::Ok);
    int lit = 0;
    for (std::uint8_t p : video.bitmap().pixels) lit += p != 0;
    int expected_lit = 0;
    for (const auto& [point, index] : c.pixels) {
      EXPECT_EQ(video.bitmap().At(point.x, point.y), index) << point.x << "," << point.y;
      expected_lit += index != 0;
    }
    // Nothing is drawn but what the case names.
    EXPECT_EQ(lit, expected_lit);
  }
}

TEST(PcxDrawing, TrueColourTakesTheNearestColourOfTheDisplay) {
  // Three pixels in three planes of red, green and blue: (FF,55,55), (00,AA,AA) and
  // (50,50,F0); FF and F0 are runs of one, as bytes from C0 on must be.
  const auto file = HandMade(3, 1, 3, {0xC1, 0xFF, 0x00, 0x50, 0x55, 0xAA, 0x50, 0x55, 0xAA, 0xC1, 0xF0}, 8, 3);
  pc::VideoAdapter video;
  video.Select(9);
  ASSERT_EQ(DrawPicture(file, video.bitmap(), 0, 0, video), PcxStatus::Ok);
  EXPECT_EQ(video.bitmap().At(0, 0), 12);  // light red
  EXPECT_EQ(video.bitmap().At(1, 0), 3);   // cyan
  EXPECT_EQ(video.bitmap().At(2, 0), 9);   // light blue, the nearest
}

}  // namespace
}  // namespace pcx
