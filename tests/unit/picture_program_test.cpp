/*
 * Checks how a command tail is read into a picture request, and what running that request does to
 * a headless console. The parsing tests call the readers and the display type table directly. The
 * fixture tests write small PCX files into a temporary folder, boot a console, run a tail and then
 * look at mode, pixels, palette and trace. File names in the tails are relative, so the fixture
 * makes its folder the current one before a program runs.
 */
#include "pcxview/picture_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/frontends/headless.h"
#include "console/key_script.h"
#include "pcxview/pcx_decoder.h"
#include "support/zel_run.h"

namespace pcx {
namespace {

TEST(PictureTail, NumbersByTheProgramsOwnRule) {
  // Spaces are skipped even between digits, so "1 2 3," gives 123, while a tab or letter ends the
  // number. The result wraps to a signed 16-bit value: 70000 - 65536 = 4464, and 32768 becomes
  // -32768.
  const std::pair<const char*, int> cases[] = {
      {"5", 5},        {"  5,", 5},    {"-3", -3},       {"1 2 3,", 123}, {"", 0},
      {"x7", 0},       {"-", 0},       {"- 5", -5},      {"65536", 0},    {"32768", -32768},
      {"70000", 4464}, {"12a3", 12},   {"\t4", 0},       {"007", 7},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ReadTailNumber(text), value) << "[" << text << "]";
}

TEST(PictureTail, FieldsOfTheCommandTail) {
  struct Case {
    const char* tail;
    std::optional<PictureRequest> request;
  };
  // A name without an extension gets ".PCX"; one that has an extension keeps it. Type, x and y are
  // required. A fourth number turns the restore on and becomes type2, mode2 stays 0 unless a fifth
  // is given, and a sixth is ignored.
  const Case cases[] = {
      {"PIC.PCX  5, 0, 0", PictureRequest{"PIC.PCX", 5, 0, 0}},
      {" \tPIC 0, 10, -20", PictureRequest{"PIC.PCX", 0, 10, -20}},
      {"pic.x 1,2,3", PictureRequest{"pic.x", 1, 2, 3}},
      {"PIC 5, 0, 0, 5, 0", PictureRequest{"PIC.PCX", 5, 0, 0, true, 5, 0}},
      {"PIC 5,1,2,7", PictureRequest{"PIC.PCX", 5, 1, 2, true, 7, 0}},
      {"PIC 5, 0, 0, 1, 1, 9", PictureRequest{"PIC.PCX", 5, 0, 0, true, 1, 1}},
      {"PIC 5", std::nullopt},
      {"PIC 5, 0", std::nullopt},
      {"PIC", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::optional<PictureRequest> got = ReadCommandTail(c.tail);
    // Ends the test on a mismatch, because the comparisons below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.request.has_value());
    if (!got) continue;
    EXPECT_EQ(got->name, c.request->name);
    EXPECT_EQ(got->type, c.request->type);
    EXPECT_EQ(got->x, c.request->x);
    EXPECT_EQ(got->y, c.request->y);
    EXPECT_EQ(got->restore, c.request->restore);
    EXPECT_EQ(got->type2, c.request->type2);
    EXPECT_EQ(got->mode2, c.request->mode2);
  }
}

TEST(PictureTail, DisplayTypesAndTheirModes) {
  // The index is the display type and the value its console mode, so type 5 means mode 9. Types
  // from 9 on have mode 0.
  const int modes[] = {1, 2, 7, 8, 10, 9, 11, 12, 13};
  for (int type = 0; type < 9; ++type) EXPECT_EQ(DisplayTypeRow(type).console_mode, modes[type]);
  EXPECT_STREQ(DisplayTypeRow(5).name, "EGA 640x350x16");
  for (int type = 9; type < kDisplayTypes; ++type) EXPECT_EQ(DisplayTypeRow(type).console_mode, 0);
}

// A 4 x 2 picture of 4-bit pixels 1 2 3 4 / 5 6 7 8, its header palette giving colour i
// the red level 16 i + 1; with `trailer`, a 256-colour palette (colour i = (i, 2, 3))
// after the given marker byte.
std::string SmallPicture(std::optional<std::uint8_t> trailer = std::nullopt, int bits_per_pixel = 4) {
  std::string file(kHeaderBytes, '\0');
  file[0] = static_cast<char>(kPcxMarker);
  file[1] = 5;
  file[2] = 1;
  file[3] = static_cast<char>(bits_per_pixel);
  file[8] = 3;  // x_max
  file[10] = 1;  // y_max
  // Palette entries are three bytes each from offset 16, and only red is set: colour 3 sits at
  // offset 25 with the value 49.
  for (int i = 0; i < 16; ++i) file[static_cast<std::size_t>(16 + 3 * i)] = static_cast<char>(16 * i + 1);
  // One colour plane. Offset 66 below holds the bytes per row: four pixels take 2 bytes at 4 bits
  // and 4 bytes at 8 bits. The pixel bytes are all below 0xC0, so in PCX run-length coding each
  // stands for itself.
  file[65] = 1;
  if (bits_per_pixel == 4) {
    file[66] = 2;
    file += std::string("\x12\x34\x56\x78", 4);
  } else {
    file[66] = 4;
    file += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  }
  if (trailer) {
    file += static_cast<char>(*trailer);
    for (int i = 0; i < 256; ++i) file += {static_cast<char>(i), 2, 3};
  }
  return file;
}

class PictureProgram : public ::testing::Test {
 protected:
  PictureProgram() : old_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
    // The name is in lower case while the tails ask for PIC.PCX, so on a case-sensitive file
    // system these tests also depend on a search that ignores case.
    zeltest::WriteFile(dir_ / "pic.pcx", SmallPicture());
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time dir_ goes.
  ~PictureProgram() override { std::filesystem::current_path(old_dir_); }

  // Replaces the console, so a reference from an earlier Boot is dead after the next one. The
  // frontend is built from *clock before the clock is moved; moving the unique_ptr leaves the
  // clock object where it is.
  pc::Console& Boot(const std::string& keys = "") {
    auto clock = std::make_unique<pc::VirtualClock>();
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, pc::ParseKeyScript(keys).events);
    console_ = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
    trace_.clear();
    console_->SetTraceSink([this](std::string_view event) { trace_.emplace_back(event); });
    return *console_;
  }
  // The first row of the picture as drawn at (x, y).
  std::vector<int> Pixels(int x, int y, int count) {
    std::vector<int> row;
    for (int i = 0; i < count; ++i) row.push_back(console_->bitmap().At(x + i, y));
    return row;
  }

  zeltest::TempDir dir_;
  std::filesystem::path old_dir_;
  std::unique_ptr<pc::Console> console_;
  std::vector<std::string> trace_;
};

TEST_F(PictureProgram, TheMatchingModeIsKeptAndThePictureDrawnOverTheScreen) {
  pc::Console& console = Boot();
  console.SelectMode(9);
  console.screen().Print("OLD TEXT");
  console.bitmap().Set(600, 300, 14);
  // Drops the event of the SelectMode call above, so that whatever is in the trace afterwards
  // comes from the program.
  trace_.clear();
  RunPictureProgram(console, "PIC  5, 10, 20");
  EXPECT_TRUE(trace_.empty());  // no mode selected, no wait
  EXPECT_EQ(console.mode(), 9);
  EXPECT_EQ(console.bitmap().At(600, 300), 14);
  EXPECT_EQ(console.screen().cell(1, 1).ch, 'O');
  // The fifth pixel is still 0: the picture is four wide and nothing is drawn past its right edge.
  EXPECT_EQ(Pixels(10, 20, 5), (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(Pixels(10, 21, 4), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(console.video().ColorRgb(3), (pc::Rgb{49, 0, 0}));  // the file's palette
}

TEST_F(PictureProgram, AnotherTypeSwitchesTheModeAndClears) {
  pc::Console& console = Boot();
  console.SelectMode(9);
  // Row 150 exists both in mode 9 and on the 200-row screen of mode 2, so the same point can be
  // read after the switch.
  console.bitmap().Set(600, 150, 14);
  trace_.clear();
  RunPictureProgram(console, "PIC 1, 0, 0");
  EXPECT_EQ(trace_, (std::vector<std::string>{"mode 2"}));
  EXPECT_EQ(console.bitmap().At(600, 150), 0);
  EXPECT_EQ(Pixels(0, 0, 4), (std::vector<int>{1, 0, 1, 0}));  // two colours: the low bit
}

TEST_F(PictureProgram, TailsAndTypesThatDoNothing) {
  // The first three tails lack a required field and give no request. The others are complete but
  // are refused for their type, before any mode is selected.
  for (const char* tail : {"PIC 5", "PIC 5, 0", "PIC", "PIC 22, 0, 0", "PIC -1, 0, 0", "PIC 9, 0, 0",
                           "PIC 21, 0, 0"}) {
    SCOPED_TRACE(tail);
    pc::Console& console = Boot();
    trace_.clear();
    RunPictureProgram(console, tail);
    EXPECT_EQ(console.mode(), 0);
    EXPECT_TRUE(trace_.empty());
  }
}

TEST_F(PictureProgram, TheRestoreWaitsForAKeyThenSelectsTheSecondTypeAndMode) {
  pc::Console& console = Boot("xy");
  RunPictureProgram(console, "PIC 5, 0, 0, 5, 0");
  // Type 5 selects mode 9 for the drawing. After the key, the last field decides: 0 selects mode 0
  // here, while the 1 in the next run selects type2's own mode, 9.
  EXPECT_EQ(trace_, (std::vector<std::string>{"mode 9", "mode 0"}));
  // One key was taken: the next wait gets the second.
  console.Wait({.what = "next"});
  EXPECT_EQ(console.ReadKey(), "y");

  // A refused type still waits; the second type and mode come after the key.
  pc::Console& again = Boot("x");
  RunPictureProgram(again, "PIC 22, 0, 0, 5, 1");
  EXPECT_EQ(trace_, (std::vector<std::string>{"mode 9"}));

  // Without a key the headless console ends the wait: the picture is there, the
  // display not switched back.
  pc::Console& waiting = Boot();
  EXPECT_THROW(RunPictureProgram(waiting, "PIC 5, 0, 0, 5, 0"), pc::InputExhausted);
  EXPECT_EQ(waiting.mode(), 9);
  EXPECT_EQ(Pixels(0, 0, 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PictureProgram, FilesThatCannotBeShownLeaveTheScreenAsTheModeSwitchLeftIt) {
  std::string not_pcx = SmallPicture();
  not_pcx[0] = 11;
  zeltest::WriteFile(dir_ / "BAD.PCX", not_pcx);
  // A wrong first byte, a file that does not exist, and a path that uses a plain file as a folder.
  for (const char* tail : {"BAD 5, 0, 0", "MISSING 5, 0, 0", "PIC.PCX\\X 5, 0, 0"}) {
    SCOPED_TRACE(tail);
    pc::Console& console = Boot();
    RunPictureProgram(console, tail);
    // The mode is selected even though no picture follows. Colour 3 keeps its standard value; the
    // file's palette would have made it (49, 0, 0).
    EXPECT_EQ(console.mode(), 9);
    EXPECT_EQ(Pixels(0, 0, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(console.video().ColorRgb(3), pc::PcColorRgb(3));
  }
}

TEST_F(PictureProgram, TheTwoHundredAndFiftySixColourTypeTakesThePaletteAtTheEnd) {
  zeltest::WriteFile(dir_ / "GOOD.PCX", SmallPicture(kPalette256Marker, 8));
  zeltest::WriteFile(dir_ / "WRONG.PCX", SmallPicture(13, 8));
  pc::Console& console = Boot();
  RunPictureProgram(console, "good 8, 0, 0");
  EXPECT_EQ(console.video().ColorRgb(200), (pc::Rgb{200, 2, 3}));
  EXPECT_EQ(Pixels(0, 1, 4), (std::vector<int>{5, 6, 7, 8}));

  // A wrong marker byte: the picture is drawn in the colours the display had.
  pc::Console& wrong = Boot();
  // Selecting type 8's mode beforehand means the run keeps the mode, so the colour read into
  // `before` can be compared with the one after it.
  wrong.SelectMode(13);
  const pc::Rgb before = wrong.video().ColorRgb(200);
  RunPictureProgram(wrong, "WRONG.PCX 8, 0, 0");
  EXPECT_EQ(wrong.video().ColorRgb(200), before);
  EXPECT_EQ(Pixels(0, 1, 4), (std::vector<int>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace pcx
