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

TEST_F(TerminalPainterTest, ASmallerTerminalShowsTheTopLeftAndANewSizeRedrawsAll) {
  painter_.SetTerminalSize(10, 40);
  screen_.SetCell(10, 40, {'a', 0x07});
  screen_.SetCell(10, 41, {'b', 0x07});
  screen_.SetCell(11, 1, {'c', 0x07});
  screen_.Locate(20, 1);
  screen_.SetCursorVisible(true);
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find('a'), std::string::npos);
  EXPECT_EQ(out.find('b'), std::string::npos);
  EXPECT_EQ(out.find('c'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[11;"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);  // the cursor is off the terminal

  painter_.SetTerminalSize(25, 80);
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find('b'), std::string::npos);
  EXPECT_NE(out.find('c'), std::string::npos);
  EXPECT_TRUE(out.ends_with("\x1b[20;1H\x1b[?25h")) << out;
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
