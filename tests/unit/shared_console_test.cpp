/*
 * Checks that a console's screen can be carried to another console, first in memory and then
 * across a real child process. The SharedConsoleState tests capture one headless console into a
 * ConsoleSnapshot and apply it to another, which must either take over everything or refuse and
 * stay untouched. The SharedConsoleProgram tests write a small picture file, run the picture
 * program on the runner's console and look at the mode, pixels, text and trace it leaves behind.
 */
#include "console/shared_console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/frontends/headless.h"
#include "console/screen_dump.h"
#include "runner/platform/program_start.h"
#include "support/runner_fixture.h"

namespace pc {
namespace {

std::unique_ptr<Console> HeadlessConsole() {
  auto clock = std::make_unique<VirtualClock>();
  // The frontend is given the clock itself, so it must be made before the pointer is moved away.
  // Moving the unique_ptr does not move the clock, so both go on using the same one.
  auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::vector<ScriptEvent>{});
  return std::make_unique<Console>(std::move(clock), std::move(frontend));
}

TEST(SharedConsoleState, ASnapshotCarriesTheWholeScreenToAnotherConsole) {
  auto from = HeadlessConsole();
  from->SelectMode(9);
  from->screen().Print("TEXT ON THE PICTURE");
  // Row and column differ, as do the text colour 14 and the drawing colour 12 below, so a snapshot
  // that mixed up two fields would show.
  from->screen().Locate(5, 7);
  from->screen().SetColors(14, 1);
  from->video().SetPaletteRgb(3, {1, 2, 3});
  from->video().SetForeground(12);
  // The last pixel of the 640 x 350 picture of mode 9, so a copy that stops short is noticed.
  from->bitmap().Set(639, 349, 11);
  auto snapshot = std::make_unique<ConsoleSnapshot>();
  CaptureConsole(*from, *snapshot);

  auto to = HeadlessConsole();
  std::vector<std::string> trace;
  to->SetTraceSink([&](std::string_view event) { trace.emplace_back(event); });
  ASSERT_TRUE(ApplySnapshot(*snapshot, *to));
  EXPECT_EQ(trace, (std::vector<std::string>{"mode 9"}));
  EXPECT_EQ(DumpScreenText(*to), DumpScreenText(*from));
  EXPECT_EQ(DumpScreenAttrs(*to), DumpScreenAttrs(*from));
  EXPECT_EQ(to->screen().cursor_row(), 5);
  EXPECT_EQ(to->screen().cursor_col(), 7);
  EXPECT_EQ(to->screen().foreground(), 14);
  EXPECT_EQ(to->video().ColorRgb(3), (Rgb{1, 2, 3}));
  EXPECT_EQ(to->video().foreground(), 12);
  // The text came drawn into the pixels and is not drawn again over them.
  EXPECT_EQ(to->bitmap().pixels, from->bitmap().pixels);

  // The same snapshot again changes nothing and traces nothing.
  trace.clear();
  ASSERT_TRUE(ApplySnapshot(*snapshot, *to));
  EXPECT_TRUE(trace.empty());
}

TEST(SharedConsoleState, SnapshotsThatNoConsoleCanHaveAreRefused) {
  auto source = HeadlessConsole();
  source->SelectMode(12);
  auto good = std::make_unique<ConsoleSnapshot>();
  CaptureConsole(*source, *good);
  struct Case {
    const char* name;
    void (*spoil)(ConsoleSnapshot&);
  };
  // Each case spoils one field of a good mode 12 snapshot. Some values are fine for another mode,
  // such as 350 pixel rows or 40 columns, and are wrong only together with this one.
  const Case cases[] = {
      {"no such mode", [](ConsoleSnapshot& s) { s.mode = 5; }},
      {"pixels of another size", [](ConsoleSnapshot& s) { s.height_px = 350; }},
      {"grid of another width", [](ConsoleSnapshot& s) { s.width_cols = 40; }},
      {"cursor below the screen", [](ConsoleSnapshot& s) { s.cursor_row = 26; }},
      {"cursor past the width", [](ConsoleSnapshot& s) { s.cursor_col = 81; }},
      {"foreground past the colours", [](ConsoleSnapshot& s) { s.foreground = 16; }},
      {"text colour out of range", [](ConsoleSnapshot& s) { s.text_background = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto spoilt = std::make_unique<ConsoleSnapshot>(*good);
    c.spoil(*spoilt);
    auto console = HeadlessConsole();
    // Text on the target shows that a refused snapshot changes nothing: the console must still be
    // in mode 0 with the "K" in its first cell.
    console->screen().Print("KEPT");
    EXPECT_FALSE(ApplySnapshot(*spoilt, *console));
    EXPECT_EQ(console->mode(), 0);
    EXPECT_EQ(console->screen().cell(1, 1).ch, 'K');
  }
}

// The real picture program, started by the runner's program start, on the runner's
// console.
class SharedConsoleProgram : public zeltest::RunnerFixture {
 protected:
  void WritePicture() {
    // 8 x 1 pixels of colours 0 to 7, 4 bits each; colour i of the palette is (i, 0, 0).
    std::string file(128, '\0');
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 4;
    file[8] = 7;
    // The palette starts at byte 16 with three bytes per colour. Only the red byte is written;
    // green and blue keep the zeros of the fill.
    for (int i = 0; i < 16; ++i) file[static_cast<std::size_t>(16 + 3 * i)] = static_cast<char>(i);
    file[65] = 1;
    file[66] = 4;
    // Two pixels to a byte, the left one in the high half: 0x23 is colour 2, then colour 3. Bytes
    // below 0xC0 stand for themselves in PCX run-length coding, so no run counts are needed.
    file += std::string("\x01\x23\x45\x67", 4);
    zeltest::WriteFile(dir() / "PIC.PCX", file);
  }
  std::string Program() const { return std::string(ZELPCX_BINARY); }
};

TEST_F(SharedConsoleProgram, ThePictureLandsOnTheRunnersScreenAndStays) {
  Boot();
  WritePicture();
  console().SelectMode(9);
  console().screen().Print("LESSON TEXT");
  trace_.clear();
  zel::RunCommandLine(console(), Program() + " PIC  5, 100, 200");
  // The numbers after the colour mode are the column and row of the picture's left end, so pixel i
  // lies at column 100 + i of row 200 and has colour i.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(console().bitmap().At(100 + i, 200), i) << i;
  EXPECT_EQ(console().video().ColorRgb(7), (Rgb{7, 0, 0}));
  EXPECT_EQ(Row(1), "LESSON TEXT");
  ASSERT_EQ(trace_.size(), 1u);  // the run line; no mode change
}

TEST_F(SharedConsoleProgram, TheRestoreWaitsForAKeyAndSwitchesToText) {
  // The typed "x" is the key that the restore waits for.
  Boot("x");
  WritePicture();
  console().SelectMode(9);
  trace_.clear();
  zel::RunCommandLine(console(), Program() + " PIC 5, 0, 0, 5, 0");
  EXPECT_EQ(console().mode(), 0);
  ASSERT_EQ(trace_.size(), 2u);
  EXPECT_EQ(trace_[1], "mode 0");
}

TEST_F(SharedConsoleProgram, AModeOfAnotherWidthIsTakenBackAtTheEnd) {
  Boot();
  WritePicture();
  console().SelectMode(9);
  // With 5 as the first number the picture was drawn in mode 9 above; with 0 the runner's console
  // ends up in mode 1 with 40 columns.
  zel::RunCommandLine(console(), Program() + " PIC 0, 0, 0");
  EXPECT_EQ(console().mode(), 1);
  EXPECT_EQ(console().screen().width_cols(), 40);
  EXPECT_EQ(console().bitmap().At(1, 0), 1);
  EXPECT_EQ(trace_.back(), "mode 1");
}

TEST_F(SharedConsoleProgram, OtherProgramsLeaveTheConsoleAsItWas) {
  Boot();
  console().SelectMode(9);
  // A marked pixel is needed besides the mode, since a screen cleared within mode 9 would pass the
  // mode check.
  console().bitmap().Set(5, 5, 9);
  zel::RunCommandLine(console(), "true");
  EXPECT_EQ(console().mode(), 9);
  EXPECT_EQ(console().bitmap().At(5, 5), 9);
  // The variable names no console once the program has ended.
  EXPECT_EQ(std::getenv(kSharedConsoleVariable), nullptr);
}

}  // namespace
}  // namespace pc
