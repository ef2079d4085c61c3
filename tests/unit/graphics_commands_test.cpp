// The graphics entry point and the drawing commands, looked at pixel by pixel: modes and
// widths of ".SCR", points, circles and their aspects, fills, lines, figures and the
// point-pair reader.
#include <gtest/gtest.h>

#include "runner/core/failure.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

// Boots the runner before each test. Within a test the lines share one screen, so the mode and the
// pixels of one line are there for the next.
class GraphicsCommands : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }

  // The lowest and highest row of the pixels in one column that have the colour.
  std::pair<int, int> RowsInColumn(int x, int color) {
    // Both stay -1 when the column has no such pixel. The circle tests then compute 100 - (-1) =
    // 101, which matches no expected radius, so a missing circle fails.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < console().bitmap().height; ++y) {
      if (Pixel(x, y) == color) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    return {top, bottom};
  }
};

TEST_F(GraphicsCommands, ScreenSelectsTheModeAndTheWidth) {
  // The mode held in the state and the one on the display are checked apart, since they can
  // differ. Halves round to the even number, so 1.5 and 2.5 both select mode 2, and a missing
  // number selects mode 0.
  struct Case {
    std::string line;
    int mode;
    int width;
    int display;
  } cases[] = {
      {".SCR 1", 1, 40, 1},      {".SCREEN 9", 9, 80, 9}, {".SCR 13", 13, 80, 13},
      {".SCR", 0, 80, 0},        {".scr 2", 2, 80, 2},    {".SCR 0", 0, 80, 0},
      {".SCR 1.5", 2, 80, 2},    {".SCR 2.5", 2, 80, 2},
  };
  for (const Case& c : cases) {
    Run(c.line);
    EXPECT_EQ(state().ScreenMode, c.mode) << c.line;
    EXPECT_EQ(state().ScreenWidth, c.width) << c.line;
    EXPECT_EQ(console().mode(), c.display) << c.line;
  }
}

TEST_F(GraphicsCommands, NegativeModeKeepsTheDisplay) {
  Run(".SCR 9");
  Run(".SCR -2");
  // The state takes the negative number although the display stays in mode 9, so the two disagree
  // from here on.
  EXPECT_EQ(state().ScreenMode, -2);
  EXPECT_EQ(console().mode(), 9);
  EXPECT_EQ(state().ScreenWidth, 80);
}

TEST_F(GraphicsCommands, ModesWithoutADisplayAreRunTimeFailures) {
  for (const char* line : {".SCR 5", ".SCR 6", ".SCR 14", ".SCR 40000"}) {
    EXPECT_THROW(Run(line), zel::RunFailure) << line;
  }
}

TEST_F(GraphicsCommands, TextModeIgnoresAllButScreen) {
  // The ".LIN" below lacks its closing parenthesis and the ".DRA" string is no valid figure, so
  // the blank screen also shows that no error is printed for them in text mode.
  Run(".CIR CENTER=(160,100) RADIUS=50");
  Run(".LIN (0,0");
  Run(".DRA (*Q*)");
  EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(console().mode(), 0);
}

TEST_F(GraphicsCommands, PointIsClampedToTheLimits) {
  Run(".SCR 2");
  Run(".PSE 700,250");
  EXPECT_EQ(CountColor(1), 0);
  // The limits are 640 and 200, one past the last pixel of this mode (639,199). The position moves
  // there, but no pixel is lit.
  EXPECT_EQ(console().video().position(), (pc::Point{640, 200}));
  Run(".PSE 10,20");
  EXPECT_EQ(Pixel(10, 20), 1);
  EXPECT_EQ(CountColor(1), 1);
  Run(".SCR 9");
  Run(".PSE 300,300");  // y stops at line 200 in every mode
  EXPECT_EQ(Pixel(300, 200), 15);
}

TEST_F(GraphicsCommands, CircleAspectFollowsTheMode) {
  // ASPECT counts in twelfths, so 12 means 1 and 24 means 2. The default in mode 1 gives 50 x
  // 10/12 = 41.7, rounded to 42. An empty "COLOR=" or "ASPECT=" falls back to the default and does
  // not swallow the parameter after it.
  struct Case {
    std::string mode;
    std::string extra;
    int color;
    int half_height;  // vertical radius
  } cases[] = {
      {".SCR 1", "", 1, 42},                // 50 x 10/12
      {".SCR 2", "", 1, 21},                // 50 x 5/12
      {".SCR 1", " ASPECT=12", 1, 50},
      {".SCR 1", " ASPECT=24", 1, 50},      // radius is the vertical one above 1
      {".SCR 1", " COLOR=3", 3, 42},
      {".SCR 1", " COLOR= ASPECT=12", 1, 50},
      {".SCR 1", " ASPECT= COLOR=2", 2, 42},
  };
  for (const Case& c : cases) {
    Run(c.mode);
    Run(".CIR CENTER=(160,100) RADIUS=50" + c.extra);
    auto [top, bottom] = RowsInColumn(160, c.color);
    EXPECT_EQ(100 - top, c.half_height) << c.mode << c.extra;
    EXPECT_EQ(bottom - 100, c.half_height) << c.mode << c.extra;
    // Drawing leaves the position at the centre, not at the end of the outline.
    EXPECT_EQ(console().video().position(), (pc::Point{160, 100}));
  }
}

TEST_F(GraphicsCommands, AspectTwoHalvesTheWidth) {
  Run(".SCR 1");
  Run(".CIR CENTER=(160,100) RADIUS=50 ASPECT=24");
  // Both start outside the row, so the first pixel found replaces them. The radius of 50 is
  // vertical at aspect 2, which leaves 50 / 2 = 25 to each side.
  int left = 320;
  int right = -1;
  for (int x = 0; x < 320; ++x) {
    if (Pixel(x, 100) == 1) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_EQ(160 - left, 25);
  EXPECT_EQ(right - 160, 25);
}

TEST_F(GraphicsCommands, StopAtPiDrawsTheUpperHalf) {
  Run(".SCR 1");
  // Angles run from the right over the top, so an arc from 0 to about pi is the upper half. Column
  // 160 then has the colour only at row 100 - 42 = 58, and top and bottom are the same row.
  Run(".CIR CENTER=(160,100) RADIUS=50 STOP=3.14");
  auto [top, bottom] = RowsInColumn(160, 1);
  EXPECT_EQ(top, 100 - 42);
  EXPECT_EQ(bottom, 100 - 42);
}

TEST_F(GraphicsCommands, CircleErrorsDrawNothing) {
  Run(".SCR 1");
  Run(".CIR CENTER=(160,100)");
  Run(".CIR RADIUS=50");
  EXPECT_EQ(CountColor(1), 0);
  EXPECT_EQ(Row(1), "ERROR in RADIUS PARAMETER.");
  EXPECT_EQ(Row(2), "ERROR in CENTER PARAMETER.");
  // One sound for each of the two bad lines, and no further mode change. These errors are shown
  // and the lesson goes on; nothing is thrown.
  EXPECT_EQ(trace_, (std::vector<std::string>{"mode 1", "play l16a", "play l16a"}));
}

TEST_F(GraphicsCommands, CircleAndFillRunTimeFailures) {
  Run(".SCR 1");
  // Values out of range throw, unlike the missing parameters above, which only print a message.
  // START=7 is past a full turn of 2 pi, about 6.28.
  for (const char* line : {".CIR CENTER=(160,100) RADIUS=-5", ".CIR CENTER=(160,100) RADIUS=5 COLOR=256",
                           ".CIR CENTER=(160,100) RADIUS=5 COLOR=-1", ".PAI CENTER=(160,100) BOUND=256",
                           ".CIR CENTER=(160,100) RADIUS=5 START=7", ".CIR CENTER=(160,100) RADIUS=99999",
                           ".CIR ) CENTER=(160,100) RADIUS=5"}) {
    EXPECT_THROW(Run(line), zel::RunFailure) << line;
  }
}

TEST_F(GraphicsCommands, FillStopsAtTheBorderColour) {
  Run(".SCR 9");
  Run(".CIR CENTER=(100,100) RADIUS=40 COLOR=15");
  Run(".PAI CENTER=(100,100) COLOR=14 BOUND=15");
  EXPECT_EQ(Pixel(100, 100), 14);
  // This point and the next lie outside the circle; a gap in its outline would let the fill run
  // out and reach them.
  EXPECT_EQ(Pixel(300, 300), 0);
  EXPECT_EQ(Pixel(5, 5), 0);
}

TEST_F(GraphicsCommands, FillWithAColourDrawsNothingInModeTwo) {
  Run(".SCR 2");
  // The screen is empty, so no border pixel could stop this fill: if it drew at all, the whole
  // screen would turn to colour 1.
  Run(".PAI CENTER=(100,100) COLOR=1 BOUND=1");
  EXPECT_EQ(CountColor(1), 0);
  Run(".PAI CENTER=(100,100) COLOR= BOUND=1");  // an empty colour keeps 0
  EXPECT_EQ(CountColor(1), 0);
}

TEST_F(GraphicsCommands, FillWithoutValuesUsesColourZero) {
  Run(".SCR 9");
  Run(".PAI CENTER=(100,100) COLOR=4");  // bounded by colour 0, which the start point has
  EXPECT_EQ(CountColor(4), 0);
  Run(".PAI CENTER=(100,100) COLOR=4 BOUND=15");
  // With no pixel of colour 15 anywhere, the fill reaches the whole screen. The steps of this test
  // build on each other, so their order matters.
  EXPECT_EQ(CountColor(4), 640 * 350);
  Run(".PAI CENTER=(100,100)");  // colour 0 up to colour 0: no pixel of colour 0 stops it
  EXPECT_EQ(CountColor(0), 640 * 350);
  // The screen is back to colour 0 here, so this fill has the whole area to paint again and sets
  // up the full screen for the next line.
  Run(".PAI CENTER=(100,100) COLOR=4 BOUND=15");
  Run(".PAI CENTER=(100,100) COLOR=4 BOUND=15");  // a full screen of the colour: ends at once
  EXPECT_EQ(CountColor(4), 640 * 350);
}

TEST_F(GraphicsCommands, BadCentreOfAFillIsSilent) {
  Run(".SCR 9");
  // The centre is missing, then lacks its comma, then its closing parenthesis. A circle reports a
  // missing centre, but a fill prints nothing.
  for (const char* line : {".PAI COLOR=4", ".PAI CENTER=(1 2) COLOR=4", ".PAI CENTER=(1,2 COLOR=4"}) {
    Run(line);
  }
  EXPECT_EQ(CountColor(4), 0);
  EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos);
}

TEST_F(GraphicsCommands, LineDrawsTheDiagonal) {
  Run(".SCR 1");
  Run(".LIN (0,0)-(319,199)");
  EXPECT_EQ(Pixel(0, 0), 3);
  EXPECT_EQ(Pixel(319, 199), 3);
  EXPECT_EQ(Pixel(160, 100), 3);
  // The line is wider than it is high, 319 steps against 199, so it has one pixel in each of the
  // 320 columns.
  EXPECT_EQ(CountColor(3), 320);
  EXPECT_EQ(console().video().position(), (pc::Point{319, 199}));
}

TEST_F(GraphicsCommands, DrawMakesASquare) {
  Run(".SCR 9");
  Run(".DRA (*bm10,10 r20 d20 l20 u20*)");
  EXPECT_EQ(Pixel(10, 10), 15);
  EXPECT_EQ(Pixel(30, 10), 15);
  EXPECT_EQ(Pixel(30, 30), 15);
  EXPECT_EQ(Pixel(10, 30), 15);
  EXPECT_EQ(Pixel(20, 20), 0);
  // Four sides of 21 pixels share their four corners: 4 x 21 - 4 = 80.
  EXPECT_EQ(CountColor(15), 80);
  Run(".DRA (*R20 Z*)");
  EXPECT_EQ(Row(1), "DRAW statement in error");
}

TEST_F(GraphicsCommands, PaletteSelectsColourSetOrBackground) {
  Run(".SCR 1");
  Run(".PAL 0");
  EXPECT_EQ(console().video().palette_set(), 0);
  Run(".PAL");
  EXPECT_EQ(console().video().palette_set(), 0);
  Run(".PAL 1");
  EXPECT_EQ(console().video().palette_set(), 1);
  Run(".SCR 2");
  Run(".PAL 99999");  // ignored in mode 2, the number is not even read
  Run(".SCR 9");
  Run(".PAL 1");
  // In mode 9 the number sets what colour 0 looks like, where in mode 1 it chose the colour set.
  EXPECT_EQ(console().video().ColorRgb(0), pc::PcColorRgb(1));
  EXPECT_THROW(Run(".PAL 64"), zel::RunFailure);
}

TEST_F(GraphicsCommands, PointPairReader) {
  // Coordinates round halves to even, so 1.5 and 2.5 both give 2, and text after the second pair
  // is ignored. The last case keeps its first point because only the second pair lacks a comma,
  // while a missing parenthesis leaves both points unset.
  struct Case {
    std::string line;
    int status;
    zel::PointPairValues points;
  } cases[] = {
      {".LIN (1,2)-(3,4)", zel::kStatusOk, {1, 2, 3, 4}},
      {".LIN ( 1.5 , 2.5 )-( -3 , 4 ) TAIL", zel::kStatusOk, {2, 2, -3, 4}},
      {".LIN (1,2)-(3,4", zel::kStatusFailed, {}},
      {".LIN 1,2)-3,4)", zel::kStatusFailed, {}},
      {".LIN (1,2)(3,4)", zel::kStatusFailed, {}},
      {".LIN (1 2)-(3,4)", zel::kStatusFailed, {}},
      {".LIN (1,2)-(3 4)", zel::kStatusFailed, {1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    state().CurrentLine = c.line;
    const zel::PointPairValues got = zel::PointPair(state());
    EXPECT_EQ(state().StatusFlag, c.status) << c.line;
    EXPECT_EQ(got.x1, c.points.x1) << c.line;
    EXPECT_EQ(got.y1, c.points.y1) << c.line;
    EXPECT_EQ(got.x2, c.points.x2) << c.line;
    EXPECT_EQ(got.y2, c.points.y2) << c.line;
  }
}

TEST_F(GraphicsCommands, PointPairFailures) {
  // These throw where the bad lines above only set the failed status: one has its parentheses in
  // the wrong order, the other a coordinate that is too large.
  for (const char* line : {".LIN 1)-(2,3) (", ".LIN (99999,1)-(2,3)"}) {
    state().CurrentLine = line;
    EXPECT_THROW(zel::PointPair(state()), zel::RunFailure) << line;
  }
}

}  // namespace
}  // namespace zeltest
