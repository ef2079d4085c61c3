/*
 * Checks the display modes from the mode table up to the pixels that printed text leaves. The
 * plain tests use a VideoAdapter alone for resolutions, palettes, drawing position and foreground.
 * The VideoConsole tests go through a whole Console, where a mode change also touches the text
 * grid, the text colours and the trace of events. Selecting a mode resets the palette, position
 * and foreground, so the loops over cases select first and then change one thing.
 */
#include "console/video_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/frontends/headless.h"
#include "console/screen_dump.h"

namespace pc {
namespace {

constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kBlue{0x00, 0x00, 0xAA};
constexpr Rgb kGreen{0x00, 0xAA, 0x00};
constexpr Rgb kCyan{0x00, 0xAA, 0xAA};
constexpr Rgb kRed{0xAA, 0x00, 0x00};
constexpr Rgb kMagenta{0xAA, 0x00, 0xAA};
// Red and green at 0xAA would make a dark yellow; colour 6 has its green halved to 0x55 instead.
constexpr Rgb kBrown{0xAA, 0x55, 0x00};
constexpr Rgb kLightGrey{0xAA, 0xAA, 0xAA};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// Gives each test a console on a virtual clock with no scripted input, and gathers its trace
// events so that a test can compare the whole list.
class VideoConsole : public ::testing::Test {
 protected:
  VideoConsole() {
    auto clock = std::make_unique<VirtualClock>();
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::vector<ScriptEvent>{});
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
    // Set after the console is built, so events of the construction itself are not in trace_.
    console_->SetTraceSink([this](std::string_view event) { trace_.emplace_back(event); });
  }

  // Returns one screen row, counted from 1, by skipping row - 1 line ends in the dump. The dump
  // leaves out blanks at the end of a row, so an empty row is "". The row must exist in the dump:
  // a search that finds no line end gives npos, and npos + 1 is 0, the start of row 1.
  std::string Row(int row) {
    std::string dump = DumpScreenText(*console_);
    std::size_t at = 0;
    for (int r = 1; r < row; ++r) at = dump.find('\n', at) + 1;
    return dump.substr(at, dump.find('\n', at) - at);
  }

  std::unique_ptr<Console> console_;
  std::vector<std::string> trace_;
};

TEST(DisplayModeTable, EveryModeHasItsResolutionColoursAndCharacterCell) {
  struct Case {
    int mode, width_px, height_px, colors, cell_height_px, text_cols;
  };
  const Case cases[] = {
      {0, 640, 400, 16, 16, 80}, {1, 320, 200, 4, 8, 40},   {2, 640, 200, 2, 8, 80},
      {3, 720, 348, 2, 14, 80},  {4, 640, 400, 2, 16, 80},  {7, 320, 200, 16, 8, 40},
      {8, 640, 200, 16, 8, 80},  {9, 640, 350, 16, 14, 80}, {10, 640, 350, 4, 14, 80},
      {11, 640, 480, 2, 16, 80}, {12, 640, 480, 16, 16, 80}, {13, 320, 200, 256, 8, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const DisplayMode* mode = FindDisplayMode(c.mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->width_px, c.width_px);
    EXPECT_EQ(mode->height_px, c.height_px);
    EXPECT_EQ(mode->colors, c.colors);
    EXPECT_EQ(mode->cell_height_px, c.cell_height_px);
    EXPECT_EQ(mode->text_cols, c.text_cols);
    // The grid has 25 rows whatever the height of the display. 25 x 14 = 350 just fills mode 9, 25
    // x 16 = 400 leaves 80 lines of mode 11 below the text, and in mode 3 the 350 lines pass the
    // 348 of the display by two. That is why only the width is checked to be filled.
    EXPECT_EQ(mode->text_rows, 25);
    // The character cells fill the width of the display.
    EXPECT_EQ(mode->text_cols * mode->cell_width_px, c.width_px);

    VideoAdapter video;
    ASSERT_EQ(video.Select(c.mode), ModeStatus::Ok);
    // Text mode has a size in the table but no bitmap, so code that draws must not expect pixels
    // there.
    if (c.mode == 0) {
      EXPECT_TRUE(video.bitmap().pixels.empty());
    } else {
      EXPECT_EQ(video.bitmap().width, c.width_px);
      EXPECT_EQ(video.bitmap().height, c.height_px);
      EXPECT_EQ(video.bitmap().colors, c.colors);
    }
  }
}

TEST_F(VideoConsole, NumbersThatNameNoModeFailAndChangeNothing) {
  ASSERT_EQ(console_->SelectMode(9), ModeStatus::Ok);
  console_->screen().Print("still here");
  // Drops the event of the change to mode 9, so that the check at the end sees only what the
  // refused numbers left.
  trace_.clear();
  // 5 and 6 are gaps inside the table, -1 and 14 lie just outside its ends.
  for (int number : {5, 6, 14, -1, 255}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(FindDisplayMode(number), nullptr);
    EXPECT_EQ(console_->SelectMode(number), ModeStatus::NoSuchMode);
    EXPECT_EQ(console_->mode(), 9);
    EXPECT_EQ(Row(1), "still here");
  }
  EXPECT_TRUE(trace_.empty());
}

TEST(VideoPalette, EachModeStartsWithItsAdaptersColours) {
  VideoAdapter video;
  video.Select(1);  // palette 1 on black
  EXPECT_EQ(video.ColorRgb(0), kBlack);
  EXPECT_EQ(video.ColorRgb(1), kCyan);
  EXPECT_EQ(video.ColorRgb(2), kMagenta);
  EXPECT_EQ(video.ColorRgb(3), kLightGrey);

  // The two-colour modes light index 1 in full white, not in the light grey of colour 7.
  for (int mode : {2, 3, 4, 11}) {
    video.Select(mode);
    EXPECT_EQ(video.ColorRgb(0), kBlack) << mode;
    EXPECT_EQ(video.ColorRgb(1), kWhite) << mode;
  }
  // Mode 13 belongs here too: the first 16 of its 256 colours are the PC's own.
  for (int mode : {0, 7, 8, 9, 12, 13}) {
    video.Select(mode);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(video.ColorRgb(i), PcColorRgb(i)) << mode << " " << i;
  }
  EXPECT_EQ(PcColorRgb(6), kBrown);
  EXPECT_EQ(PcColorRgb(9), (Rgb{0x55, 0x55, 0xFF}));
  EXPECT_EQ(PcColorRgb(14), (Rgb{0xFF, 0xFF, 0x55}));

  // The wheels have 24 entries each, with a main hue every fourth: 32 blue, 36 magenta, 40 red, 44
  // yellow, 48 green. 56 = 32 + 24 starts a paler wheel, and 104 = 32 + 3 x 24 starts the first
  // darker group of three. Three groups of 72 end at 32 + 216 - 1 = 247, which leaves 248 to 255
  // black.
  video.Select(13);  // greys, then the hue wheels from blue, the last eight black
  EXPECT_EQ(video.ColorRgb(16), kBlack);
  EXPECT_EQ(video.ColorRgb(31), kWhite);
  EXPECT_EQ(video.ColorRgb(32), (Rgb{0x00, 0x00, 0xFF}));
  EXPECT_EQ(video.ColorRgb(36), (Rgb{0xFF, 0x00, 0xFF}));
  EXPECT_EQ(video.ColorRgb(40), (Rgb{0xFF, 0x00, 0x00}));
  EXPECT_EQ(video.ColorRgb(44), (Rgb{0xFF, 0xFF, 0x00}));
  EXPECT_EQ(video.ColorRgb(48), (Rgb{0x00, 0xFF, 0x00}));
  EXPECT_EQ(video.ColorRgb(55), (Rgb{0x00, 0x41, 0xFF}));
  EXPECT_EQ(video.ColorRgb(56), (Rgb{0x7D, 0x7D, 0xFF}));
  EXPECT_EQ(video.ColorRgb(104), (Rgb{0x00, 0x00, 0x71}));
  EXPECT_EQ(video.ColorRgb(247), (Rgb{0x2C, 0x30, 0x41}));
  for (int i = 248; i < 256; ++i) EXPECT_EQ(video.ColorRgb(i), kBlack) << i;
}

TEST(VideoPalette, TheColourSetSelectsThePaletteInMode1AndTheBackgroundInModes7To10) {
  VideoAdapter video;
  video.Select(1);
  EXPECT_EQ(video.SelectColorSet(0), ColorStatus::Ok);
  EXPECT_EQ(video.ColorRgb(1), kGreen);
  EXPECT_EQ(video.ColorRgb(2), kRed);
  EXPECT_EQ(video.ColorRgb(3), kBrown);
  EXPECT_EQ(video.SelectColorSet(3), ColorStatus::Ok);  // odd numbers choose palette 1
  EXPECT_EQ(video.ColorRgb(1), kCyan);
  EXPECT_EQ(video.SelectColorSet(256), ColorStatus::OutOfRange);
  EXPECT_EQ(video.SelectColorSet(-1), ColorStatus::OutOfRange);
  // Reports the palette in use, 1, and not the 3 that was asked for. The two refused numbers have
  // left it alone.
  EXPECT_EQ(video.palette_set(), 1);
  // In mode 1 the background is set apart from the palette: index 0 turns blue while cyan stays at
  // index 1.
  EXPECT_EQ(video.SetBackground(1), ColorStatus::Ok);
  EXPECT_EQ(video.ColorRgb(0), kBlue);
  EXPECT_EQ(video.ColorRgb(1), kCyan);

  struct Case {
    int mode, value;
    ColorStatus status;
    Rgb background;
  };
  // Modes 7 and 8 take one of the 16 colours. Mode 9 takes six bits: the low three add 0xAA of
  // blue, green and red, the high three add 0x55 of the same. So 20 = 16 + 4 is red 0xAA with
  // green 0x55, which is brown, 56 is 0x55 in all three, and 63 sets all bits for white. A refused
  // value leaves the background black.
  const Case cases[] = {
      {7, 4, ColorStatus::Ok, kRed},
      {8, 15, ColorStatus::Ok, kWhite},
      {8, 16, ColorStatus::OutOfRange, kBlack},
      {9, 20, ColorStatus::Ok, kBrown},  // the enhanced adapter's own number for brown
      {9, 7, ColorStatus::Ok, kLightGrey},
      {9, 56, ColorStatus::Ok, Rgb{0x55, 0x55, 0x55}},
      {9, 63, ColorStatus::Ok, kWhite},
      {9, 64, ColorStatus::OutOfRange, kBlack},
      {10, 4, ColorStatus::Ok, kLightGrey},
      {10, 9, ColorStatus::OutOfRange, kBlack},
      {2, 1, ColorStatus::NotInThisMode, kBlack},
      {12, 1, ColorStatus::NotInThisMode, kBlack},
      {13, 1, ColorStatus::NotInThisMode, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " value " + std::to_string(c.value));
    // Selecting again undoes the background of the case before; without it a refused value would
    // show the last accepted colour.
    video.Select(c.mode);
    EXPECT_EQ(video.SelectColorSet(c.value), c.status);
    EXPECT_EQ(video.ColorRgb(0), c.background);
    if (c.mode == 9) {
      EXPECT_EQ(video.ColorRgb(15), kWhite);  // only index 0 changes
    }
  }

  video.Select(9);
  video.SelectColorSet(1);
  video.Select(9);  // a mode change brings back the default palette
  EXPECT_EQ(video.ColorRgb(0), kBlack);
}

// The centre is half the width and half the height, rounded down. The foreground is the highest
// colour index of the mode, except in mode 13, where it is 15 and not 255.
TEST(VideoState, AModeChangePutsThePositionAtTheCentreAndSetsTheForeground) {
  struct Case {
    int mode;
    Point centre;
    int foreground;
  };
  const Case cases[] = {
      {1, {160, 100}, 3},  {2, {320, 100}, 1},  {3, {360, 174}, 1},  {4, {320, 200}, 1},
      {7, {160, 100}, 15}, {8, {320, 100}, 15}, {9, {320, 175}, 15}, {11, {320, 240}, 1},
      {12, {320, 240}, 15}, {13, {160, 100}, 15},
  };
  VideoAdapter video;
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // Moves the position off the centre first, so that a Select that left it alone would fail.
    video.SetPosition({3, 4});
    video.Select(c.mode);
    EXPECT_EQ(video.position(), c.centre);
    EXPECT_EQ(video.foreground(), c.foreground);
    // The valid range is 0 to colors - 1. In mode 13, for example, 256 is refused and 255
    // accepted.
    EXPECT_EQ(video.SetForeground(video.mode().colors), ColorStatus::OutOfRange);
    EXPECT_EQ(video.SetForeground(-1), ColorStatus::OutOfRange);
    EXPECT_EQ(video.SetForeground(video.mode().colors - 1), ColorStatus::Ok);
  }
}

TEST_F(VideoConsole, TextPrintedInMode9IsDrawnWithThe14RowFontAndKeptInTheGrid) {
  ASSERT_EQ(console_->SelectMode(9), ModeStatus::Ok);
  console_->screen().Locate(2, 3);
  console_->screen().Print("A");
  EXPECT_EQ(Row(2), "  A");

  // Row 2, column 3 puts the cell's corner at x = (3 - 1) * 8 = 16 and y = (2 - 1) * 14 = 14. Lit
  // pixels have index 15, the text colour that the mode change sets.
  const Font& font = FontForHeight(14);
  const Bitmap& bitmap = console_->bitmap();
  int lit = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int expected = font.PixelSet('A', y, x) ? 15 : 0;
      ASSERT_EQ(bitmap.At(16 + x, 14 + y), expected) << x << "," << y;
      lit += expected != 0;
    }
  }
  // Without this a font with an empty glyph and an untouched bitmap would agree and pass.
  EXPECT_GT(lit, 10);
  // Nothing outside the cell was touched.
  int elsewhere = 0;
  for (std::uint8_t p : bitmap.pixels) elsewhere += p != 0;
  EXPECT_EQ(elsewhere, lit);

  // Printing over the cell redraws it: a blank clears the glyph.
  console_->screen().Locate(2, 3);
  console_->screen().Print(" ");
  for (std::uint8_t p : console_->bitmap().pixels) ASSERT_EQ(p, 0);
}

TEST_F(VideoConsole, TextOnAGraphicsScreenTakesTheCellHeightAndColoursOfTheMode) {
  struct Case {
    int mode;
    int row, col;
    int foreground;  // the text colour set before printing
    int pixel;       // the colour index of the lit pixels
  };
  // In mode 1 colour 14 is binary 1110, and its low two bits give 2. In mode 2 colour 7 becomes 1,
  // the only index that lights.
  const Case cases[] = {
      {1, 25, 40, 3, 3},   // 40 columns of 8 x 8 cells
      {1, 1, 1, 14, 2},    // a 4-colour mode keeps the low bits
      {2, 3, 80, 7, 1},    // any colour lights a 2-colour mode
      {12, 25, 1, 4, 4},   // 16-row cells; the grid keeps 25 rows
      {13, 10, 20, 9, 9},
      {3, 25, 2, 1, 1},    // 9-pixel cells, the last row cut at line 348
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ASSERT_EQ(console_->SelectMode(c.mode), ModeStatus::Ok);
    const DisplayMode& mode = console_->video().mode();
    const Font& font = FontForHeight(mode.cell_height_px);
    console_->screen().SetColors(c.foreground, 0);
    console_->screen().Locate(c.row, c.col);
    console_->screen().Print("\xDB");  // the full block lights the whole glyph
    const Bitmap& bitmap = console_->bitmap();
    const int x0 = (c.col - 1) * mode.cell_width_px, y0 = (c.row - 1) * mode.cell_height_px;
    for (int y = 0; y < font.height_px() && y0 + y < mode.height_px; ++y) {
      for (int x = 0; x < mode.cell_width_px; ++x) {
        ASSERT_EQ(bitmap.At(x0 + x, y0 + y), c.pixel) << x << "," << y;
      }
    }
    if (y0 + mode.cell_height_px < mode.height_px) {
      EXPECT_EQ(bitmap.At(x0, y0 + mode.cell_height_px), 0);
    }
  }
}

TEST_F(VideoConsole, AGraphicsModeAlwaysClearsWhileTextMode80KeepsTheText) {
  console_->screen().Print("kept");
  // Asking for text mode while already in it, at the same width, is no change: the text stays and
  // no event is traced.
  EXPECT_EQ(console_->SelectMode(0), ModeStatus::Ok);
  console_->SelectTextMode(80);
  EXPECT_EQ(Row(1), "kept");
  EXPECT_TRUE(trace_.empty());

  ASSERT_EQ(console_->SelectMode(9), ModeStatus::Ok);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(console_->screen().attribute(), MakeAttribute(15, 0));
  console_->screen().Print("gone");
  // Puts a pixel where no text is, so the next check also proves that the bitmap is cleared beyond
  // the printed cells.
  console_->bitmap().Set(100, 100, 4);
  ASSERT_EQ(console_->SelectMode(9), ModeStatus::Ok);  // the same mode again
  EXPECT_EQ(Row(1), "");
  for (std::uint8_t p : console_->bitmap().pixels) ASSERT_EQ(p, 0);

  ASSERT_EQ(console_->SelectMode(1), ModeStatus::Ok);
  EXPECT_EQ(console_->screen().width_cols(), 40);
  console_->screen().Print("also gone");
  ASSERT_EQ(console_->SelectMode(0), ModeStatus::Ok);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(console_->screen().width_cols(), 80);
  EXPECT_EQ(console_->screen().attribute(), MakeAttribute(7, 0));
  EXPECT_TRUE(console_->bitmap().pixels.empty());
  // Selecting mode 9 the second time cleared the screen but left no second "mode 9" event.
  EXPECT_EQ(trace_, (std::vector<std::string>{"mode 9", "mode 1", "mode 0"}));
}

TEST_F(VideoConsole, ClearingAGraphicsScreenClearsPixelsTextAndPosition) {
  ASSERT_EQ(console_->SelectMode(2), ModeStatus::Ok);
  console_->screen().Print("text");
  console_->bitmap().Set(600, 190, 1);
  console_->video().SetPosition({600, 190});
  console_->ClearScreen();
  EXPECT_EQ(Row(1), "");
  for (std::uint8_t p : console_->bitmap().pixels) ASSERT_EQ(p, 0);
  // A clear also brings the position back to the centre, 640 / 2 and 200 / 2, as a mode change
  // does.
  EXPECT_EQ(console_->video().position(), (Point{320, 100}));
  EXPECT_EQ(console_->screen().cursor_row(), 1);
  console_->screen().Print("B");  // text after the clear is drawn again
  // Mode 2 has only the indexes 0 and 1, so the sum over the first cell is the number of lit
  // pixels.
  int lit = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) lit += console_->bitmap().At(x, y);
  }
  EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace pc
