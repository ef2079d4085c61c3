/*
 * Checks that the console's display, written as a PNG file, reads back with the right size and
 * colours in graphics and text modes. The fixture draws on a headless console, writes its display
 * and decodes the file through libpng into plain RGB bytes, which the tests then sample by pixel.
 * The last test takes the longer way, from the command-line option through a session to the file
 * written at the end of a run.
 */
#include "console/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/frontends/headless.h"
#include "console/session.h"

namespace pc {
namespace {

struct ReadBack {
  int width_px = 0;
  int height_px = 0;
  std::vector<std::uint8_t> rgb;
  // Rows follow each other without padding, three bytes a pixel: at width 320, (10, 20) starts at
  // (20 * 320 + 10) * 3 = 19230. There is no range check, so tests assert the picture's size
  // before they sample it.
  Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_px) + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

// Reads a PNG file back through libpng, as any viewer would.
ReadBack ReadPng(const std::string& path) {
  png_image png;
  // libpng's simplified reader needs a zeroed structure with its version set before the first
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ReadBack out;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << "not a PNG file: " << path << ": " << png.message;
    // The size stays 0 x 0 here, so a caller's size assertion stops the test before At reads from
    // an empty buffer.
    return out;
  }
  // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts to this format
  // whatever the file stores, so palette and true-colour files compare alike.
  png.format = PNG_FORMAT_RGB;
  out.width_px = static_cast<int>(png.width);
  out.height_px = static_cast<int>(png.height);
  out.rgb.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means tightly packed rows, the layout At relies on.
  if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot read " << path << ": " << png.message;
  }
  png_image_free(&png);
  return out;
}

class PngOfTheDisplay : public ::testing::Test {
 protected:
  PngOfTheDisplay() {
    auto clock = std::make_unique<VirtualClock>();
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::vector<ScriptEvent>{});
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("png_writer_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  ~PngOfTheDisplay() override { std::filesystem::remove_all(dir_); }

  ReadBack WriteAndRead() {
    const std::string path = (dir_ / "screen.png").string();
    std::string error;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. Each
    // call writes the same file again, so the result is a copy to be kept, not the path.
    EXPECT_TRUE(WriteDisplayPng(*console_, path, error)) << error;
    return ReadPng(path);
  }

  std::unique_ptr<Console> console_;
  std::filesystem::path dir_;
};

TEST_F(PngOfTheDisplay, AGraphicsModeIsWrittenAtItsResolutionInThePalettesColours) {
  ASSERT_EQ(console_->SelectMode(1), ModeStatus::Ok);
  ASSERT_EQ(console_->video().SelectColorSet(0), ColorStatus::Ok);
  ASSERT_EQ(console_->video().SetBackground(1), ColorStatus::Ok);
  console_->bitmap().Set(10, 20, 2);
  // The last pixel of the 320 x 200 screen, so a picture cut short by a row or column is noticed.
  console_->bitmap().Set(319, 199, 3);
  ReadBack png = WriteAndRead();
  ASSERT_EQ(png.width_px, 320);
  ASSERT_EQ(png.height_px, 200);
  EXPECT_EQ(png.At(10, 20), (Rgb{0xAA, 0x00, 0x00}));   // red of palette 0
  EXPECT_EQ(png.At(319, 199), (Rgb{0xAA, 0x55, 0x00}));  // brown
  EXPECT_EQ(png.At(0, 0), (Rgb{0x00, 0x00, 0xAA}));      // the blue background

  ASSERT_EQ(console_->SelectMode(13), ModeStatus::Ok);
  console_->bitmap().Set(5, 5, 40);
  png = WriteAndRead();
  ASSERT_EQ(png.width_px, 320);
  EXPECT_EQ(png.At(5, 5), (Rgb{0xFF, 0x00, 0x00}));
}

TEST_F(PngOfTheDisplay, TextPrintedOnAGraphicsScreenIsInThePicture) {
  ASSERT_EQ(console_->SelectMode(12), ModeStatus::Ok);
  // The full block fills its 8 x 16 cell, so (0, 0) and (7, 15) are lit and (8, 0) already belongs
  // to the next cell.
  console_->screen().Print("\xDB");
  ReadBack png = WriteAndRead();
  ASSERT_EQ(png.height_px, 480);
  EXPECT_EQ(png.At(0, 0), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(png.At(7, 15), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(png.At(8, 0), (Rgb{0x00, 0x00, 0x00}));
}

TEST_F(PngOfTheDisplay, TheTextScreenIsDrawnWithThe16RowFontAt640By400) {
  const Font& font = FontForHeight(16);
  console_->screen().SetColors(14, 1);
  console_->screen().Locate(25, 80);
  console_->screen().Print("A");
  ReadBack png = WriteAndRead();
  ASSERT_EQ(png.width_px, 640);
  ASSERT_EQ(png.height_px, 400);
  const Rgb yellow{0xFF, 0xFF, 0x55}, blue{0x00, 0x00, 0xAA}, grey{0xAA, 0xAA, 0xAA};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The cell at row 25, column 80 starts at x = 79 * 8 = 632 and y = 24 * 16 = 384. PixelSet
      // takes the row before the column.
      ASSERT_EQ(png.At(632 + x, 384 + y), font.PixelSet('A', y, x) ? yellow : blue) << x << "," << y;
    }
  }
  EXPECT_EQ(png.At(0, 0), (Rgb{0, 0, 0}));  // the rest is blank, grey on black

  // A 40-column screen fills the same picture, each glyph twice as wide.
  console_->SelectTextMode(40);
  console_->screen().SetColors(7, 0);
  console_->screen().Print("\xDD");  // the left half block
  png = WriteAndRead();
  ASSERT_EQ(png.width_px, 640);
  // The block lights 4 of the glyph's 8 columns; doubled, they cover x 0 to 7, and x = 8 is
  // background.
  EXPECT_EQ(png.At(0, 8), grey);
  EXPECT_EQ(png.At(7, 8), grey);
  EXPECT_EQ(png.At(8, 8), (Rgb{0, 0, 0}));
}

TEST_F(PngOfTheDisplay, AFileThatCannotBeWrittenIsReported) {
  std::string error;
  // The missing folder is not created; the write fails and the error names the file. An image
  // without pixels is refused as well.
  EXPECT_FALSE(WriteDisplayPng(*console_, (dir_ / "no such folder" / "x.png").string(), error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;
  EXPECT_FALSE(WritePng(RgbImage{}, (dir_ / "empty.png").string(), error));
}

TEST(PngOutOption, TakesAFileNameAndWritesWhenTheRunStops) {
  ConsoleOptions options;
  std::string error;
  EXPECT_EQ(ParseConsoleOption("--png-out", options, error), OptionParse::Bad);
  EXPECT_EQ(ParseConsoleOption("--png-out=", options, error), OptionParse::Bad);
  ASSERT_EQ(ParseConsoleOption("--png-out=shot.png", options, error), OptionParse::Taken);
  EXPECT_EQ(options.png_out, "shot.png");
  EXPECT_NE(ConsoleOptionsHelp().find("--png-out=FILE"), std::string_view::npos);

  const auto dir = std::filesystem::temp_directory_path() / ("png_out_option." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  options.png_out = (dir / "shot.png").string();
  options.frontend = "headless";
  options.key_script = "";
  auto session = ConsoleSession::Open(options, error);
  ASSERT_TRUE(session) << error;
  // Mode 9 is 350 rows high and the text screen's picture 400, so the height read below shows that
  // the file holds the display as it was at the end.
  ASSERT_EQ(session->console().SelectMode(9), ModeStatus::Ok);
  session->WriteFinalDumps("end");
  ReadBack png = ReadPng(options.png_out);
  EXPECT_EQ(png.width_px, 640);
  EXPECT_EQ(png.height_px, 350);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc
