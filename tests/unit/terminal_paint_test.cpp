#include "console/frontends/terminal_paint.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

TEST(AnsiAttribute, MapsThePcColoursInPcOrderAndBlink) {
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x01, "\x1b[0;34;40m"},    // blue: PC 1 is ANSI 4
      {0x03, "\x1b[0;36;40m"},    // cyan: PC 3 is ANSI 6
      {0x04, "\x1b[0;31;40m"},    // red: PC 4 is ANSI 1
      {0x06, "\x1b[0;33;40m"},    // brown: ANSI's dark yellow
      {0x08, "\x1b[0;90;40m"},    // dark grey, the first bright colour
      {0x0E, "\x1b[0;93;40m"},    // yellow
      {0x0F, "\x1b[0;97;40m"},    // white
      {0x1E, "\x1b[0;93;44m"},    // yellow on blue
      {0x62, "\x1b[0;32;43m"},    // green on brown
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x84, "\x1b[0;5;31;40m"},  // blinking red
      {0xFF, "\x1b[0;5;97;47m"},  // blink, white on light grey (no bright backgrounds)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiAttribute(c.attr), c.sgr) << "attribute " << int{c.attr};
  }
}

class TerminalPainterTest : public testing::Test {
 protected:
  TextScreen screen_;
  TerminalPainter painter_;
};

TEST_F(TerminalPainterTest, FirstFrameDrawsEveryCellWithItsGlyph) {
  screen_.SetCell(1, 1, {0x01, 0x07});  // ☺
  screen_.SetCell(1, 2, {0xC9, 0x1E});  // ╔ yellow on blue
  screen_.SetCell(1, 3, {0x00, 0x07});  // code 0 shows as a blank
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40m☺\x1b[0;93;44m╔\x1b[0;37;40m "), std::string::npos)
      << out;
  EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos);  // all 25 rows
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST_F(TerminalPainterTest, LaterFramesRedrawOnlyTheChangedCells) {
  painter_.Update(screen_);
  EXPECT_EQ(painter_.Update(screen_), "");  // nothing changed: nothing written

  screen_.SetCell(3, 5, {'Z', 0x07});
  screen_.SetCell(3, 6, {'Y', 0x07});
  screen_.SetCell(10, 80, {'X', 0x4F});
  EXPECT_EQ(painter_.Update(screen_),
            "\x1b[?25l\x1b[3;5H\x1b[0;37;40mZY\x1b[10;80H\x1b[0;97;41mX\x1b[1;1H");

  // A change that puts back what is shown draws no cell.
  screen_.SetCell(3, 5, {'Z', 0x07});
  EXPECT_EQ(painter_.Update(screen_), "\x1b[?25l\x1b[1;1H");
}

TEST_F(TerminalPainterTest, TheCursorIsPlacedAndShownAsTheScreenSays) {
  painter_.Update(screen_);
  screen_.Locate(12, 40);
  screen_.SetCursorVisible(true);
  std::string out = painter_.Update(screen_);
  EXPECT_TRUE(out.ends_with("\x1b[12;40H\x1b[?25h")) << out;

  screen_.SetCursorVisible(false);
  out = painter_.Update(screen_);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << out;
}

TEST_F(TerminalPainterTest, ASmallerTerminalShowsANoticeAndANewSizeRedrawsAll) {
  painter_.SetTerminalSize(20, 60);
  screen_.SetCell(10, 40, {'a', 0x07});
  screen_.Locate(20, 1);
  screen_.SetCursorVisible(true);
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("The terminal is too small: 60 \u00d7 20."), std::string::npos) << out;
  EXPECT_NE(out.find("The lesson needs 80 \u00d7 25 and goes on when it fits."), std::string::npos);
  EXPECT_EQ(out.find("\x1b[10;40H"), std::string::npos);  // no cell of the screen
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);    // and no cursor
  EXPECT_TRUE(painter_.too_small());
  screen_.SetCell(10, 41, {'b', 0x07});
  EXPECT_EQ(painter_.Update(screen_), "");  // the notice stands
  painter_.SetTerminalSize(24, 80);         // one row short is too small as well
  EXPECT_NE(painter_.Update(screen_).find("too small: 80 \u00d7 24."), std::string::npos);

  painter_.SetTerminalSize(25, 80);
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[10;1H" + std::string(39, ' ') + "ab"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\x1b[20;1H\x1b[?25h")) << out;
}

TEST_F(TerminalPainterTest, ALargerTerminalCentresTheScreen) {
  painter_.SetTerminalSize(36, 101);  // 11 rows and 21 columns to spare
  screen_.SetCell(1, 1, {'a', 0x07});
  screen_.SetCell(25, 80, {'z', 0x07});
  screen_.Locate(3, 4);
  screen_.SetCursorVisible(true);
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[6;11H\x1b[0;37;40ma"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[30;11H" + std::string(79, ' ') + "z"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\x1b[8;14H\x1b[?25h")) << out;
  // The pointer over the terminal as screen cells.
  EXPECT_EQ(painter_.ScreenCellAt(6, 11, 80), (std::array<int, 2>{1, 1}));
  EXPECT_EQ(painter_.ScreenCellAt(30, 90, 80), (std::array<int, 2>{25, 80}));
  EXPECT_FALSE(painter_.ScreenCellAt(5, 11, 80));
  EXPECT_FALSE(painter_.ScreenCellAt(6, 91, 80));
  EXPECT_FALSE(painter_.ScreenCellAt(6, 51, 40));  // beyond a 40-column text screen
}

TEST(ColorDepth, FromTheTerminalsEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColorDepth depth;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", ColorDepth::TrueColor},
      {"24bit", "screen", ColorDepth::TrueColor},
      {"", "xterm-256color", ColorDepth::Palette256},
      {"", "screen-256color", ColorDepth::Palette256},
      {"", "xterm-direct", ColorDepth::TrueColor},
      {"", "xterm", ColorDepth::Ansi16},
      {"", "linux", ColorDepth::Ansi16},
      {"", "", ColorDepth::Ansi16},
      {"yes", "screen", ColorDepth::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorDepthFor(c.colorterm, c.term), c.depth) << c.colorterm << " " << c.term;
  }
}

TEST(SgrColors, ThePcColoursAtEachDepth) {
  struct Case {
    int fg, bg;
    ColorDepth depth;
    const char* sgr;
  };
  const Case cases[] = {
      // 24-bit: the PC's own values, brown as brown.
      {6, 0, ColorDepth::TrueColor, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {14, 1, ColorDepth::TrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      // 256 colours: the nearest of the cube (brown 175, 95, 0) and the greys.
      {6, 7, ColorDepth::Palette256, "\x1b[0;38;5;130;48;5;248m"},
      {15, 0, ColorDepth::Palette256, "\x1b[0;38;5;231;48;5;16m"},
      {8, 9, ColorDepth::Palette256, "\x1b[0;38;5;240;48;5;63m"},
      // The ANSI palette as the fallback; bright backgrounds of pictures as 100-107.
      {6, 0, ColorDepth::Ansi16, "\x1b[0;33;40m"},
      {12, 14, ColorDepth::Ansi16, "\x1b[0;91;103m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrColors(PcColorRgb(c.fg), PcColorRgb(c.bg), Blink::Off, c.depth), c.sgr)
        << c.fg << " on " << c.bg;
  }
  EXPECT_EQ(SgrColors(PcColorRgb(4), PcColorRgb(0), Blink::On, ColorDepth::TrueColor),
            "\x1b[0;5;38;2;170;0;0;48;2;0;0;0m");
}

TEST(TerminalPainterColours, TextIn24BitColourUsesThePcValues) {
  TextScreen screen;
  TerminalPainter painter(ColorDepth::TrueColor);
  screen.SetCell(1, 1, {'B', 0x16});  // brown on blue
  EXPECT_NE(painter.Update(screen).find("\x1b[1;1H\x1b[0;38;2;170;85;0;48;2;0;0;170mB"), std::string::npos);
}

// A graphics display for the painter: mode 9's 640 x 350 pixels.
class HalfBlockTest : public testing::Test {
 protected:
  HalfBlockTest() : mode_(*FindDisplayMode(9)) {
    picture_.width_px = mode_.width_px;
    picture_.height_px = mode_.height_px;
    picture_.pixels.assign(static_cast<std::size_t>(picture_.width_px * picture_.height_px), kBlack);
    grid_.SetWidth(mode_.text_cols);
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb rgb) {  // x1, y1 not included
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) picture_.pixels[static_cast<std::size_t>(y * picture_.width_px + x)] = rgb;
    }
  }
  std::string Update() { return painter_.Update(GraphicsPicture{picture_, grid_, mode_, kBlack}); }

  static constexpr Rgb kBlack{0, 0, 0};
  static constexpr Rgb kRed{170, 0, 0};
  static constexpr Rgb kYellow{255, 255, 85};
  const DisplayMode& mode_;
  RgbImage picture_;
  TextScreen grid_;
  TerminalPainter painter_{ColorDepth::TrueColor};
};

TEST_F(HalfBlockTest, TwoPixelsACellInTheirColours) {
  // Cell (1, 1) holds the 8 x 7 pixels from the top left above, the next 7 rows below.
  Fill(0, 0, 8, 7, kRed);
  Fill(8, 7, 16, 14, kYellow);
  Fill(0, 343, 640, 350, kYellow);  // the last 7 rows: the upper halves of row 25
  std::string out = Update();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;170;0;0;48;2;0;0;0m\u2580\x1b[0;38;2;0;0;0;48;2;255;255;85m\u2580"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\x1b[25;1H\x1b[0;38;2;0;0;0;48;2;255;255;85m\u2580"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);  // no text cursor over a picture
  EXPECT_EQ(Update(), "");
  Fill(632, 0, 640, 14, kRed);  // a whole cell in one colour is a blank on it
  EXPECT_EQ(Update(), "\x1b[?25l\x1b[1;80H\x1b[0;38;2;170;0;0;48;2;170;0;0m \x1b[1;1H");
}

TEST_F(HalfBlockTest, AThinLineStaysVisible) {
  Fill(0, 20, 640, 21, kYellow);   // one pixel row of the 7 of the upper halves of row 2
  Fill(300, 0, 301, 350, kRed);    // one column of the 8 of column 38
  std::string out = Update();
  EXPECT_NE(out.find("\x1b[2;1H\x1b[0;38;2;255;255;85;48;2;0;0;0m\u2580\u2580"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[10;1H" + std::string(37, ' ') + "\x1b[0;38;2;170;0;0;48;2;170;0;0m "),
            std::string::npos);
}

TEST_F(HalfBlockTest, TextOfTheGridIsDrawnAsCharacters) {
  // "Hi" at row 3 as the console draws it: lit pixels in the foreground's colour.
  grid_.SetCell(3, 5, {'H', 0x0E});
  grid_.SetCell(3, 6, {'i', 0x0E});
  grid_.SetCell(4, 1, {'x', 0x00});  // drawn in colour 0: nothing shows
  Fill(32, 28, 34, 40, kYellow);
  Fill(44, 30, 45, 40, kYellow);
  std::string out = Update();
  EXPECT_NE(out.find("\x1b[3;1H    \x1b[0;38;2;255;255;85;48;2;0;0;0mHi\x1b"), std::string::npos) << out;
  EXPECT_EQ(out.find('x'), std::string::npos);
}

TEST_F(HalfBlockTest, FortyColumnPicturesFillTheScreen) {
  const DisplayMode& mode13 = *FindDisplayMode(13);
  RgbImage small;
  small.width_px = mode13.width_px;
  small.height_px = mode13.height_px;
  small.pixels.assign(static_cast<std::size_t>(small.width_px * small.height_px), kBlack);
  for (int y = 0; y < 8; ++y) {
    for (int x = 316; x < 320; ++x) small.pixels[static_cast<std::size_t>(y * small.width_px + x)] = kRed;
  }
  TextScreen grid;
  grid.SetWidth(mode13.text_cols);
  std::string out = painter_.Update(GraphicsPicture{small, grid, mode13, kBlack});
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;0;0;0;48;2;0;0;0m" + std::string(79, ' ') +
                     "\x1b[0;38;2;170;0;0;48;2;170;0;0m \x1b[2;1H"),
            std::string::npos);
  // A pointer over the right half of the picture is in the grid's right half.
  EXPECT_EQ(painter_.ScreenCellAt(1, 80, 40), (std::array<int, 2>{1, 40}));
  EXPECT_EQ(painter_.ScreenCellAt(1, 1, 40), (std::array<int, 2>{1, 1}));
  EXPECT_EQ(painter_.ScreenCellAt(1, 41, 40), (std::array<int, 2>{1, 21}));
}

TEST(SixelImage, ColourRegistersAndBandsOfSixRows) {
  RgbImage picture;
  picture.width_px = 6;
  picture.height_px = 7;
  picture.pixels.assign(42, Rgb{0, 0, 0});
  for (int x = 0; x < 6; ++x) picture.pixels[static_cast<std::size_t>(x)] = Rgb{255, 0, 0};  // the top row
  picture.pixels[41] = Rgb{255, 0, 0};  // the last pixel, in the second band
  // Band 1: red in row 0 (bit 0: '@'), black below it (bits 1-5: 'x' + 5 = '}');
  // band 2: the one row (bit 0 again), black but the last pixel; runs of four and more
  // as "!" and the count.
  EXPECT_EQ(SixelImage(picture),
            "\x1bPq\"1;1;6;7#0;2;100;0;0#1;2;0;0;0#0!6@$#1!6}-#0!5?@$#1!5@?-\x1b\\");
}

TEST_F(TerminalPainterTest, FortyColumnsClearTheRestAndDrawFortyCellsARow) {
  screen_.SetCell(1, 80, {'Q', 0x07});
  painter_.Update(screen_);
  screen_.SetWidth(40);
  screen_.SetCell(1, 40, {'W', 0x07});
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find('W'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[1;41H"), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
}

TEST_F(TerminalPainterTest, InvalidateDrawsEverythingAgain) {
  painter_.Update(screen_);
  painter_.Invalidate();
  EXPECT_NE(painter_.Update(screen_).find("\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace pc
