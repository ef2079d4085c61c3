#include "console/frontends/terminal_paint.h"

#include "console/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>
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
  EXPECT_NE(out.find("The lesson needs 80 \u00d7 24 and goes on when it fits."), std::string::npos);
  EXPECT_EQ(out.find("\x1b[10;40H"), std::string::npos);  // no cell of the screen
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);    // and no cursor
  EXPECT_TRUE(painter_.too_small());
  screen_.SetCell(10, 41, {'b', 0x07});
  EXPECT_EQ(painter_.Update(screen_), "");  // the notice stands
  painter_.SetTerminalSize(23, 80);         // one row short of the view is too small as well
  EXPECT_NE(painter_.Update(screen_).find("too small: 80 \u00d7 23."), std::string::npos);
  // A narrow one gets the notice in lines that fit it.
  painter_.SetTerminalSize(10, 30);
  out = painter_.Update(screen_);
  for (const char* line : {"\x1b[1;1HThe terminal is too small: 30", "\x1b[2;1H\u00d7 10.",
                           "\x1b[3;1HThe lesson needs 80 \u00d7 24 and", "\x1b[4;1Hgoes on when it fits."}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
  }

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
  // With the number of colours the terminal's description names.
  struct Described {
    const char* colorterm;
    const char* term;
    int colors;
    ColorDepth depth;
  };
  const Described described[] = {
      {"", "xterm-direct", 16777216, ColorDepth::TrueColor},
      {"truecolor", "screen", 8, ColorDepth::TrueColor},
      {"", "xterm-256color", 256, ColorDepth::Palette256},
      {"", "xterm-16color", 16, ColorDepth::Ansi16},
      {"", "xterm", 8, ColorDepth::Ansi16},  // the bright colours work all the same
      {"", "ansi", 8, ColorDepth::Ansi8},
      {"", "vt100", -1, ColorDepth::None},
      {"", "vt52", 0, ColorDepth::None},
  };
  for (const Described& c : described) {
    EXPECT_EQ(ColorDepthFor(c.colorterm, c.term, c.colors), c.depth) << c.term << " " << c.colors;
  }
}

TEST(SgrColors, EightColoursAndNone) {
  // Eight colours: a bright foreground in bold, a background as the nearest of eight.
  EXPECT_EQ(SgrColors(PcColorRgb(14), PcColorRgb(1), Blink::Off, ColorDepth::Ansi8), "\x1b[0;1;33;44m");
  EXPECT_EQ(SgrColors(PcColorRgb(4), PcColorRgb(7), Blink::Off, ColorDepth::Ansi8), "\x1b[0;31;47m");
  // None: the default colours; a light background in reverse video.
  EXPECT_EQ(SgrColors(PcColorRgb(7), PcColorRgb(0), Blink::Off, ColorDepth::None), "\x1b[0m");
  EXPECT_EQ(SgrColors(PcColorRgb(0), PcColorRgb(7), Blink::Off, ColorDepth::None), "\x1b[0;7m");
  EXPECT_EQ(SgrColors(PcColorRgb(15), PcColorRgb(1), Blink::On, ColorDepth::None), "\x1b[0;5m");
}

TEST(GlyphTable, ThePcGlyphsInTheLocalesCharset) {
  struct Case {
    const char* codeset;
    std::uint8_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", 0xC9, "\u2554"},       // ╔
      {"utf8", 0x01, "\u263A"},        // ☺
      {"ISO-8859-1", 0x82, "\xE9"},    // é, which Latin-1 has
      {"ISO-8859-1", 0xC9, "+"},       // a frame's corner, which it has not
      {"ANSI_X3.4-1968", 0x82, "e"},   // ASCII: the letter without its accent
      {"ANSI_X3.4-1968", 0xC4, "-"},   // frames as + - |
      {"ANSI_X3.4-1968", 0xB3, "|"},
      {"ANSI_X3.4-1968", 0xDA, "+"},
      {"ANSI_X3.4-1968", 0xDB, "#"},   // blocks and shades as #
      {"ANSI_X3.4-1968", 0xB1, "#"},
      {"ANSI_X3.4-1968", 'A', "A"},
      {"ANSI_X3.4-1968", 0xE3, "?"},   // pi: no nearer character
  };
  for (const Case& c : cases) {
    const GlyphTable table = GlyphTable::ForCodeset(c.codeset, Cp437ToUnicode);
    std::string out;
    table.Append(out, Cp437ToUnicode(c.code));
    EXPECT_EQ(out, c.bytes) << c.codeset << " " << int{c.code};
    EXPECT_EQ(table.utf8(), std::string_view(c.codeset).starts_with("UTF") || std::string_view(c.codeset) == "utf8");
  }
}

TEST_F(TerminalPainterTest, TwentyFourRowsShowTheCursorsRowAndTheRowBeingWritten) {
  painter_.SetTerminalSize(24, 80);
  for (int row = 1; row <= 25; ++row) screen_.SetCell(row, 1, {static_cast<std::uint8_t>('A' + row - 1), 0x07});
  screen_.Locate(10, 1);
  std::string out = painter_.Update(screen_);
  // Rows 1 to 24, and a mark that row 25 is hidden and holds something.
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mA"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[24;1HX" + std::string(78, ' ') + "\x1b[0;30;47m\u25BC"), std::string::npos) << out;
  EXPECT_EQ(out.find('Y'), std::string::npos);
  // Writing on row 25 shows rows 2 to 25, the mark now above.
  screen_.SetCell(25, 2, {'!', 0x07});
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[24;1HY!"), std::string::npos) << out;
  EXPECT_NE(out.find("mB" + std::string(78, ' ') + "\x1b[0;30;47m\u25B2"), std::string::npos) << out;
  EXPECT_EQ(out.find('A'), std::string::npos);
  EXPECT_EQ(painter_.ScreenCellAt(24, 2, 80), (std::array<int, 2>{25, 2}));
  // The cursor on row 1 brings the top back; elsewhere the view stays.
  screen_.Locate(12, 5);
  screen_.SetCursorVisible(true);
  EXPECT_TRUE(painter_.Update(screen_).ends_with("\x1b[11;5H\x1b[?25h"));
  screen_.Locate(1, 3);
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mA"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\x1b[1;3H\x1b[?25h")) << out;
  // A wider terminal puts the mark beside the screen.
  painter_.SetTerminalSize(24, 82);
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[24;2HX" + std::string(79, ' ') + "\x1b[0;30;47m\u25BC"), std::string::npos) << out;
}


TEST_F(TerminalPainterTest, TwentyFourRowsShowTheTopAgainWhenOnlyItHoldsSomething) {
  painter_.SetTerminalSize(24, 80);
  screen_.SetCell(1, 1, {'A', 0x07});
  screen_.SetCell(25, 1, {'Z', 0x07});
  screen_.Locate(25, 2);
  EXPECT_EQ(painter_.Update(screen_).find('A'), std::string::npos);  // rows 2 to 25
  // A new screen that holds a line on row 1 and waits on row 3 shows it from the top.
  screen_.Clear();
  screen_.SetCell(1, 1, {'N', 0x07});
  screen_.Locate(3, 1);
  std::string out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mN"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u25B2"), std::string::npos) << out;
  // And the bottom when only it holds something.
  screen_.Clear();
  screen_.SetCell(25, 1, {'B', 0x07});
  screen_.Locate(3, 1);
  out = painter_.Update(screen_);
  EXPECT_NE(out.find("\x1b[24;1HB"), std::string::npos) << out;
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
class GraphicsTest : public testing::Test {
 protected:
  GraphicsTest() : mode_(*FindDisplayMode(9)) {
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
  TerminalPainter painter_{TerminalLook{.depth = ColorDepth::TrueColor}};
};

TEST_F(GraphicsTest, ThinLinesShowInEveryCellTheyCross) {
  // One pixel row, one pixel column, and a box outline of one pixel.
  Fill(0, 100, 640, 101, kYellow);
  Fill(300, 0, 301, 350, kRed);
  Fill(400, 200, 600, 201, kYellow);
  Fill(400, 300, 600, 301, kYellow);
  Fill(400, 200, 401, 301, kYellow);
  Fill(599, 200, 600, 301, kYellow);
  const std::vector<SymbolCell> cells = PictureAsSymbols(picture_, kBlack, 80, 25, SymbolSet::Blocks);
  ASSERT_EQ(cells.size(), 80u * 25u);
  auto lit = [&](int x, int y) {  // the cell over pixel (x, y) shows something but black
    const SymbolCell& cell = cells[static_cast<std::size_t>(y * 25 / 350 * 80 + x * 80 / 640)];
    return (cell.glyph != U' ' && cell.fg != kBlack) || cell.bg != kBlack;
  };
  for (int x = 0; x < 640; x += 8) EXPECT_TRUE(lit(x, 100)) << "row line at x " << x;
  for (int y = 0; y < 350; y += 14) EXPECT_TRUE(lit(300, y)) << "column line at y " << y;
  for (int x = 400; x < 600; x += 8) EXPECT_TRUE(lit(x, 200) && lit(x, 300)) << "box at x " << x;
  for (int y = 200; y <= 300; y += 14) EXPECT_TRUE(lit(400, y) && lit(599, y)) << "box at y " << y;
  EXPECT_FALSE(lit(100, 300));  // and black stays black
  EXPECT_FALSE(lit(500, 250));
}

TEST_F(GraphicsTest, ALineOverAFilledAreaKeepsItsColourScaledDown) {
  // On 8 x 4 cells each pixel of a symbol stands for 10 x 11 of the picture: a yellow
  // line one pixel wide across a blue area must still win its boxes.
  Fill(0, 0, 640, 350, PcColorRgb(1));
  Fill(323, 0, 324, 350, kYellow);
  const std::vector<SymbolCell> cells = PictureAsSymbols(picture_, kBlack, 8, 4, SymbolSet::Blocks);
  for (int row = 0; row < 4; ++row) {
    const SymbolCell& cell = cells[static_cast<std::size_t>(row * 8 + 4)];
    EXPECT_TRUE(cell.fg == kYellow || cell.bg == kYellow) << "row " << row;
  }
}

TEST_F(GraphicsTest, TheTextOfTheGridIsDrawnAsCharactersAndOnlyChangesAreDrawnAgain) {
  // "Hi" at row 3 as the console draws it: lit pixels in the foreground's colour.
  grid_.SetCell(3, 5, {'H', 0x0E});
  grid_.SetCell(3, 6, {'i', 0x0E});
  grid_.SetCell(4, 1, {'x', 0x00});  // drawn in colour 0: nothing shows
  Fill(32, 28, 34, 40, kYellow);
  Fill(44, 30, 45, 40, kYellow);
  std::string out = Update();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;0mHi"), std::string::npos) << out;
  EXPECT_EQ(out.find('x'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);  // no text cursor over a picture
  EXPECT_EQ(Update(), "");
  Fill(632, 336, 640, 350, kRed);  // the bottom right cell
  out = Update();
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;80H"), std::string::npos) << out;
  EXPECT_LT(out.size(), 80u) << out;
}

TEST_F(GraphicsTest, ALargeTerminalShowsThePictureAtFourToThreeOnTheBackground) {
  painter_.SetTerminalSize(60, 200, 10, 20);
  Fill(0, 0, 640, 350, kRed);
  const TerminalPainter::Area area = painter_.GraphicsArea(80);
  EXPECT_EQ(area.rows, 60);
  EXPECT_EQ(area.cols, 160);  // 1600 x 1200 pixels
  EXPECT_EQ(area.left, 21);
  const std::string out = Update();
  // The cells left of the picture in the background colour, the picture from column 21.
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;0;0;0;48;2;0;0;0m" + std::string(20, ' ') + "\x1b[0;38;2;170;0;0;48;2;170;0;0m" +
                         std::string(160, ' ')),
            std::string::npos);
  // The pointer over the picture as cells of the character grid.
  EXPECT_EQ(painter_.ScreenCellAt(1, 21, 80), (std::array<int, 2>{1, 1}));
  EXPECT_EQ(painter_.ScreenCellAt(60, 180, 80), (std::array<int, 2>{25, 80}));
  EXPECT_EQ(painter_.ScreenCellAt(30, 101, 80), (std::array<int, 2>{13, 41}));
  EXPECT_FALSE(painter_.ScreenCellAt(1, 20, 80));
  EXPECT_FALSE(painter_.ScreenCellAt(1, 181, 80));
}

TEST_F(GraphicsTest, OnALargerTerminalTheGridsTextReadsAsTextWithoutItsPixelsBeside) {
  painter_.SetTerminalSize(60, 200, 10, 20);
  // "Hi there" at row 3 as the console draws it, in the glyphs of its font, over a line
  // across the screen that the text leaves where it is.
  const Font& font = FontForHeight(mode_.cell_height_px);
  const std::string text = "Hi there";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    grid_.SetCell(3, 5 + static_cast<int>(i), {ch, 0x0E});
    const int x0 = (4 + static_cast<int>(i)) * Font::kWidthPx;
    for (int y = 0; y < font.height_px(); ++y) {
      for (int x = 0; x < Font::kWidthPx; ++x) {
        if (font.PixelSet(ch, y, x)) Fill(x0 + x, 28 + y, x0 + x + 1, 29 + y, kYellow);
      }
    }
  }
  Fill(0, 28, 640, 29, kRed);
  const std::string out = Update();
  std::string plain;  // without the escape sequences
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      i = out.find_first_of("HJKmhl", i);
    } else {
      plain += out[i];
    }
  }
  EXPECT_NE(plain.find("Hi there"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[0;38;2;255;255;85;48;2;0;0;0mHi"), std::string::npos) << out;
  // The line in red beside it, and no other yellow: no symbols of the glyphs' pixels
  // around the text.
  EXPECT_NE(out.find(";2;170;0;0;"), std::string::npos) << out;
  std::string letters;
  for (char c : plain) {
    if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
  }
  EXPECT_EQ(letters, "Hithere") << out;
  std::size_t yellow = 0;
  for (std::size_t at = out.find("255;255;85"); at != std::string::npos; at = out.find("255;255;85", at + 1)) ++yellow;
  EXPECT_LE(yellow, 2u) << out;
}

TEST_F(GraphicsTest, AFortyColumnGridSpreadsOverThePicturesCells) {
  const DisplayMode& mode13 = *FindDisplayMode(13);
  RgbImage small{mode13.width_px, mode13.height_px,
                 std::vector<Rgb>(static_cast<std::size_t>(mode13.width_px * mode13.height_px), kRed)};
  TextScreen grid;
  grid.SetWidth(mode13.text_cols);
  const std::string out = painter_.Update(GraphicsPicture{small, grid, mode13, kBlack});
  // 25 rows at 4:3 of cells twice as tall as wide: 67 columns from column 7.
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;0;0;0;48;2;0;0;0m" + std::string(6, ' ') + "\x1b[0;38;2;170;0;0;48;2;170;0;0m" +
                         std::string(67, ' ')),
            std::string::npos);
  EXPECT_EQ(painter_.ScreenCellAt(1, 7, 40), (std::array<int, 2>{1, 1}));
  EXPECT_EQ(painter_.ScreenCellAt(25, 73, 40), (std::array<int, 2>{25, 40}));
  EXPECT_EQ(painter_.ScreenCellAt(13, 40, 40), (std::array<int, 2>{13, 20}));
  EXPECT_FALSE(painter_.ScreenCellAt(1, 6, 40));
  EXPECT_FALSE(painter_.ScreenCellAt(1, 74, 40));
}

TEST_F(GraphicsTest, ASixelImageCoversItsCellsLeavingTheLastRowFree) {
  painter_ = TerminalPainter(TerminalLook{.depth = ColorDepth::TrueColor, .pictures = PictureKind::Sixel});
  painter_.SetTerminalSize(25, 80, 10, 20);
  Fill(0, 0, 320, 175, kRed);
  std::string out = Update();
  // 24 rows of 20 pixels and 64 columns of 10: the picture at 640 x 480 from column 9.
  EXPECT_NE(out.find("\x1b[1;9H\x1bP"), std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("\"1;1;640;480"), std::string::npos);
  EXPECT_TRUE(out.ends_with("\x1b\\\x1b[1;9H")) << out.substr(out.size() - 20);
  // The cells around it, and under it, in the background colour.
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;0;0;0;48;2;0;0;0m" + std::string(80, ' ')), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;1H" + std::string(80, ' ')), std::string::npos);
  EXPECT_EQ(Update(), "");  // the same picture is not sent again
  // A change sends the cell rows over it again, in whole six-pixel bands: three rows
  // of 20 pixels at the top, the last row alone (18 of its 20) at the bottom.
  Fill(0, 0, 1, 1, kYellow);
  out = Update();
  EXPECT_NE(out.find("\x1b[1;9H\x1bP"), std::string::npos);
  EXPECT_NE(out.find("\"1;1;640;60"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  Fill(600, 349, 601, 350, kYellow);
  out = Update();
  EXPECT_NE(out.find("\x1b[24;9H\x1bP"), std::string::npos);
  EXPECT_NE(out.find("\"1;1;640;18"), std::string::npos);
}

TEST_F(GraphicsTest, ASixelImageKeepsAColourDrawnOnASmallPartOfThePicture) {
  // A house of the PC's colours on a black screen, with a small yellow sun.
  Fill(200, 70, 440, 110, PcColorRgb(9));    // sky
  Fill(200, 110, 440, 160, PcColorRgb(11));  // light
  Fill(200, 160, 440, 210, PcColorRgb(2));   // grass, hatched
  for (int x = 200; x < 440; x += 4) Fill(x, 160, x + 1, 210, PcColorRgb(10));
  Fill(260, 140, 350, 190, PcColorRgb(12));  // walls
  Fill(250, 100, 360, 140, PcColorRgb(4));   // roof
  Fill(295, 160, 315, 190, PcColorRgb(6));   // door
  Fill(270, 150, 288, 165, PcColorRgb(15));  // a window with its bars
  Fill(278, 150, 280, 165, PcColorRgb(8));
  Fill(385, 80, 417, 112, kYellow);          // the sun
  const std::string out = PictureAsPixelImage(picture_, kBlack, 64, 24, 10, 20, PixelProtocol::Sixel);
  // The colour registers the image defines, in percent; each colour drawn must have one
  // near it.
  std::vector<std::array<int, 3>> registers;
  for (std::size_t at = out.find(";2;"); at != std::string::npos; at = out.find(";2;", at + 1)) {
    std::array<int, 3> rgb{};
    if (std::sscanf(out.c_str() + at, ";2;%d;%d;%d", &rgb[0], &rgb[1], &rgb[2]) == 3) registers.push_back(rgb);
  }
  for (int colour : {2, 4, 6, 8, 9, 10, 11, 12, 14, 15}) {
    const Rgb rgb = PcColorRgb(colour);
    const bool near = std::any_of(registers.begin(), registers.end(), [&](const std::array<int, 3>& r) {
      return std::abs(r[0] - rgb.r * 100 / 255) <= 8 && std::abs(r[1] - rgb.g * 100 / 255) <= 8 &&
             std::abs(r[2] - rgb.b * 100 / 255) <= 8;
    });
    EXPECT_TRUE(near) << "colour " << colour;
  }
}

TEST_F(GraphicsTest, WithoutPicturesOnlyTheTextShows) {
  painter_ = TerminalPainter(TerminalLook{.depth = ColorDepth::TrueColor, .pictures = PictureKind::None});
  Fill(0, 0, 640, 350, kRed);
  grid_.SetCell(1, 1, {'A', 0x0F});
  Fill(0, 0, 8, 14, PcColorRgb(15));
  const std::string out = Update();
  EXPECT_EQ(out.find("170;0;0"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H\x1b[0;38;2;255;255;255;48;2;0;0;0mA"), std::string::npos) << out.substr(0, 100);
}

TEST(ImageProtocolOfEnvironment, KnownTerminalsOfTheKittyAndITerm2Protocols) {
  struct Case {
    std::vector<std::string> env;
    std::optional<PixelProtocol> protocol;
  };
  const Case cases[] = {
      {{"TERM=xterm-kitty"}, PixelProtocol::Kitty},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, PixelProtocol::Iterm},
      {{"TERM=screen"}, std::nullopt},
      {{"TERM=xterm-256color"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<char*> envp;
    std::vector<std::string> env = c.env;
    for (std::string& setting : env) envp.push_back(setting.data());
    envp.push_back(nullptr);
    EXPECT_EQ(ImageProtocolOfEnvironment(envp.data()), c.protocol) << (env.empty() ? "" : env[0]);
  }
}

TEST(PictureAsSymbols, AsciiSymbolsForATerminalWithoutUnicode) {
  RgbImage picture{64, 32, std::vector<Rgb>(64 * 32, Rgb{0, 0, 0})};
  for (int x = 0; x < 64; ++x) picture.pixels[static_cast<std::size_t>(16 * 64 + x)] = Rgb{255, 255, 255};
  for (const SymbolCell& cell : PictureAsSymbols(picture, Rgb{0, 0, 0}, 8, 4, SymbolSet::Ascii)) {
    EXPECT_LT(cell.glyph, 0x80u);
  }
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
