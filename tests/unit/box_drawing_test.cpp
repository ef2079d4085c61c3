// Box drawing inside the runner: the colours a box takes on each kind of display, the
// position it keeps or gives up, and a box whose lines run past the end of the script.
#include "runner/text/box_drawing.h"

#include <gtest/gtest.h>

#include "runner/state/runner_state.h"
#include "support/runner_fixture.h"

namespace {

using zel::BoxSettings;

class BoxDrawing : public zeltest::RunnerFixture {
 protected:
  void SetUp() override { Boot("{ENTER}"); }

  // A framed, shadowed box of one line "Hi" at row 2, column 3.
  BoxSettings OneLineBox() {
    state().BoxLines[1] = "Hi";
    BoxSettings box;
    box.BoxLineCount = 1;
    box.BoxWidth = 5;
    box.BoxRow = 2;
    box.BoxColumn = 3;
    box.BoxFrame = zel::Framing::Framed;
    box.BoxShadow = zel::Shadowing::Shadowed;
    return box;
  }
  std::uint8_t Attr(int row, int col) { return console().screen().cell(row, col).attr; }
};

TEST_F(BoxDrawing, ColoursFollowTheDisplay) {
  struct Case {
    int screen_mode;
    std::uint8_t box_attr;     // the frame and the text
    std::uint8_t shadow_attr;  // the blocks right of and below the box
  };
  // The lesson's colours are 14 on 1; the screen stands at 2 on 4 before the box.
  const Case cases[] = {
      {0, 0x1E, 0x70},  // text mode: the lesson's colours, black on grey
      {9, 0x4E, 0x40},  // display mode 9: only the foregrounds change
      {7, 0x42, 0x42},  // other modes: the colours are left as they stand
  };
  for (const Case& c : cases) {
    state().ScreenMode = c.screen_mode;
    state().colors = zel::TextColors{14, 1, 0};
    console().screen().SetColors(2, 4);
    BoxSettings box = OneLineBox();
    ASSERT_EQ(zel::DrawBox(state(), box).drawn, zel::BoxDrawn::Drawn);
    EXPECT_EQ(Attr(2, 3), c.box_attr) << c.screen_mode;  // top-left corner
    EXPECT_EQ(Attr(3, 5), c.box_attr) << c.screen_mode;  // the "i" of "Hi"
    EXPECT_EQ(Attr(3, 10), c.shadow_attr) << c.screen_mode;
    EXPECT_EQ(Attr(5, 5), c.shadow_attr) << c.screen_mode;
    // Text after the box has the box's colours, not the shadow's.
    EXPECT_EQ(console().screen().attribute(), c.box_attr) << c.screen_mode;
  }
}

TEST_F(BoxDrawing, PositionIsGivenUpOnlyByADrawnBox) {
  BoxSettings drawn = OneLineBox();
  EXPECT_EQ(zel::DrawBox(state(), drawn).left_col, 3);
  EXPECT_EQ(drawn.BoxRow, 0);
  EXPECT_EQ(drawn.BoxColumn, 0);
  // After the box the cursor stands at the start of the row below its shadow.
  EXPECT_EQ(console().screen().cursor_row(), 6);
  EXPECT_EQ(console().screen().cursor_col(), 1);

  BoxSettings too_low = OneLineBox();
  too_low.BoxRow = 21;
  EXPECT_EQ(zel::DrawBox(state(), too_low).drawn, zel::BoxDrawn::Rejected);
  EXPECT_EQ(too_low.BoxRow, 21);
  EXPECT_EQ(too_low.BoxColumn, 3);
  EXPECT_EQ(Row(6), "Error in drawing box, maybe too big.");
}

TEST_F(BoxDrawing, ScriptEndingBeforeTheEndLineFailsTheBox) {
  zel::RunnerState& s = state();
  s.ScriptBuffer[1] = "first";
  s.ScriptBuffer[2] = "second";
  s.LineCount = s.LastLine = 2;
  s.LineCursor = 1;
  s.CurrentLine = ".BOX BORDER (*1,1*)";
  zel::BoxCommand(s);
  EXPECT_EQ(s.StatusFlag, zel::kStatusFailed);
  EXPECT_EQ(s.EndOfLesson, 1);
  EXPECT_EQ(s.LineCursor, 3);  // both lines were consumed
  EXPECT_EQ(Row(1), "ERROR IN .BOX");
  EXPECT_EQ(Row(2), "Press Enter:");
}

}  // namespace
