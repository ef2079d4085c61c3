/*
 * Drives a text screen through printing, line breaks, colours and width changes, then reads back
 * its cells and cursor, with rows and columns counted from 1. Each test starts from a fresh
 * screen, so none depends on another's state. Several tests rest on one rule: filling the last
 * column leaves the wrap pending until another character comes.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

std::string RowText(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= s.width_cols(); ++col) out += static_cast<char>(s.cell(row, col).ch);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
  // string.
  return out.substr(0, out.find_last_not_of(' ') + 1);
}

TEST(TextScreen, PrintMovesTheCursorAndWrapsAtTheRightEdge) {
  TextScreen s;
  s.Print(std::string(85, 'x'));
  EXPECT_EQ(RowText(s, 1), std::string(80, 'x'));
  EXPECT_EQ(RowText(s, 2), "xxxxx");
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_col(), 6);
}

TEST(TextScreen, AFullRowFollowedByALineBreakMovesDownOnlyOnce) {
  TextScreen s;
  s.Print(std::string(80, 'a'));
  EXPECT_EQ(s.cursor_row(), 1);  // the wrap waits for the next character
  s.NewLine();
  s.Print("b");
  EXPECT_EQ(RowText(s, 2), "b");
}

TEST(TextScreen, ALineBreakOnTheBottomRowScrollsUpOneRow) {
  TextScreen s;
  for (int i = 1; i <= 25; ++i) {
    s.Print("line " + std::to_string(i));
    if (i < 25) s.NewLine();
  }
  EXPECT_EQ(RowText(s, 25), "line 25");
  s.NewLine();
  EXPECT_EQ(RowText(s, 1), "line 2");
  EXPECT_EQ(RowText(s, 24), "line 25");
  EXPECT_EQ(RowText(s, 25), "");
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(TextScreen, TextPassingTheLastCellScrollsWhenTheNextCharacterComes) {
  TextScreen s;
  s.Locate(25, 79);
  s.Print("ab");
  EXPECT_EQ(RowText(s, 25), std::string(78, ' ') + "ab");
  s.Print("c");
  EXPECT_EQ(RowText(s, 24), std::string(78, ' ') + "ab");
  EXPECT_EQ(RowText(s, 25), "c");
}

TEST(TextScreen, ClearUsesTheCurrentColoursAndHomesTheCursor) {
  TextScreen s;
  s.Locate(10, 10);
  s.SetColors(14, 1);
  s.Clear();
  EXPECT_EQ(s.cell(25, 80), (Cell{' ', 0x1E}));
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(TextScreen, ColoursMakeTheAttributeByte) {
  struct Case {
    int fg, bg;
    // Blink adds 16 to the foreground and lands in bit 7: 20 on 2 gives 0x80 + 0x20 + 0x04 = 0xA4.
    std::uint8_t attr;
  } cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {0, 7, 0x70}, {16 + 4, 2, 0xA4}, {31, 7, 0xFF}};
  for (auto c : cases) {
    TextScreen s;
    s.SetColors(c.fg, c.bg);
    s.Print("x");
    EXPECT_EQ(s.cell(1, 1).attr, c.attr) << c.fg << "," << c.bg;
  }
}

TEST(TextScreen, FortyColumnsWrapAtColumnForty) {
  TextScreen s;
  s.SetWidth(40);
  s.Print(std::string(41, 'y'));
  EXPECT_EQ(RowText(s, 2), "y");
}

TEST(TextScreen, CursorVisibilityIsKept) {
  TextScreen s;
  EXPECT_FALSE(s.cursor_visible());
  s.SetCursorVisible(true);
  EXPECT_TRUE(s.cursor_visible());
}

}  // namespace
}  // namespace pc
