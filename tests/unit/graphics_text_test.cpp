// Text on a graphics screen as the PC shows it: every character printed paints its whole
// cell, blanks included, and scrolling moves the drawing up with the text.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/frontends/headless.h"

namespace pc {
namespace {

class GraphicsText : public ::testing::Test {
 protected:
  GraphicsText() {
    auto clock = std::make_unique<VirtualClock>();
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::vector<ScriptEvent>{});
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
    EXPECT_EQ(console_->SelectMode(9), ModeStatus::Ok);  // 640 x 350, cells of 8 x 14
  }
  Console& console() { return *console_; }
  // Colours a whole character cell (row and column from 1) in the bitmap.
  void PaintCell(int row, int col, std::uint8_t color) {
    Bitmap& pixels = console().bitmap();
    for (int y = (row - 1) * 14; y < row * 14; ++y) {
      for (int x = (col - 1) * 8; x < col * 8; ++x) pixels.Set(x, y, color);
    }
  }
  std::uint8_t PixelAt(int x, int y) { return console().bitmap().At(x, y); }

 private:
  std::unique_ptr<Console> console_;
};

TEST_F(GraphicsText, ABlankPrintedOverADrawingClearsItsCell) {
  PaintCell(1, 1, 4);
  PaintCell(1, 2, 4);
  console().screen().Locate(1, 1);
  console().screen().Print(" ");  // the cell held a blank already
  EXPECT_EQ(PixelAt(3, 7), 0);     // cleared
  EXPECT_EQ(PixelAt(8 + 3, 7), 4);  // the next cell was not written: the drawing stays
}

TEST_F(GraphicsText, ScrollingMovesTheDrawingUpWithTheText) {
  PaintCell(10, 5, 2);
  console().bitmap();  // draw what is pending
  console().screen().Locate(25, 1);
  console().screen().NewLine();  // one row up
  EXPECT_EQ(PixelAt(4 * 8 + 3, 8 * 14 + 7), 2);  // now in row 9
  EXPECT_EQ(PixelAt(4 * 8 + 3, 9 * 14 + 7), 0);  // row 10 holds what row 11 held
}

}  // namespace
}  // namespace pc
