// The transcript of what the console shows: each line once, in reading order.
#include "console/transcript.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/console.h"
#include "console/frontends/headless.h"

namespace pc {
namespace {

using Kind = TranscriptLine::Kind;

// Drives a headless console and reads it through one Transcript that lives for the whole test.
// What a wait returns depends on the waits before it, since only text that is new since then comes
// back, so the order of the At calls is part of each test.
class TranscriptTest : public testing::Test {
 protected:
  TranscriptTest() {
    // The clock comes first because the frontend is built on a reference to it. Moving the
    // unique_ptr into the console hands over ownership but leaves the clock object at its address.
    auto clock = std::make_unique<VirtualClock>();
    auto frontend = std::make_unique<HeadlessFrontend>(*clock, std::vector<ScriptEvent>{});
    console_ = std::make_unique<Console>(std::move(clock), std::move(frontend));
  }
  void Line(std::string_view text) {
    console_->screen().Print(text);
    console_->screen().NewLine();
  }
  // The texts of the lines at a wait, a blank line as "".
  std::vector<std::string> At(std::string_view what) {
    std::vector<std::string> texts;
    for (const TranscriptLine& line : transcript_.AtWait(*console_, what)) texts.push_back(line.text);
    return texts;
  }
  std::unique_ptr<Console> console_;
  Transcript transcript_;
};

TEST_F(TranscriptTest, EachLineOnceAsItAppearsAlsoWhenTheScreenScrolls) {
  // Each line ends with a new line, so 24 of them leave the cursor on row 25 with nothing scrolled
  // yet. The next two lines then scroll the screen by one row each.
  for (int i = 1; i <= 24; ++i) Line("line " + std::to_string(i));
  EXPECT_EQ(At("pause").size(), 25u);  // 24 lines and the note
  Line("line 25");
  Line("line 26");  // the screen has scrolled up two rows
  EXPECT_EQ(At("pause"), (std::vector<std::string>{"line 25", "line 26", "(press Enter)"}));
  EXPECT_EQ(At("wait"), std::vector<std::string>{});  // nothing new, and no note
}

TEST_F(TranscriptTest, APromptThenTheEchoOfTheAnswer) {
  console_->screen().Print("Answer: ");
  EXPECT_EQ(At("answer"), (std::vector<std::string>{"Answer:", "(type the answer, then press Enter)"}));
  // The answer lands on the prompt's own row, which then reads "Answer: Paris", yet only the added
  // part is expected, because the prompt was already given at the last wait.
  console_->screen().Print("Paris");
  console_->screen().NewLine();
  Line("Right.");
  EXPECT_EQ(At("pause"), (std::vector<std::string>{"Paris", "Right.", "(press Enter)"}));
  // Elsewhere a row that now holds a longer text is read whole.
  console_->screen().Locate(2, 1);
  console_->screen().Print("Right. Well done.");
  EXPECT_EQ(At("pause"), (std::vector<std::string>{"Right. Well done.", "(press Enter)"}));
}

TEST_F(TranscriptTest, FramesAreDroppedAndAClearedScreenIsOneBlankLine) {
  console_->ClearScreen();  // before any words: no blank line
  // In code page 437 these bytes are double frame corners and bars, and \xB0 below is a shade. A
  // row of nothing else gives no line at all, not a blank one.
  Line("\xC9\xCD\xCD\xBB");
  Line("\xBA Hi \xBA\xB0");
  EXPECT_EQ(At("pause"), (std::vector<std::string>{"Hi", "(press Enter)"}));
  console_->ClearScreen();
  console_->ClearScreen();
  Line("Next");
  std::vector<TranscriptLine> lines = transcript_.AtWait(*console_, "end");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, Kind::Blank);
  EXPECT_EQ(lines[1], (TranscriptLine{Kind::Text, "Next"}));
}

TEST_F(TranscriptTest, AMenuAsNumberedChoicesWithTheirKeys) {
  // Starts with a capital and a single blank, so it must stay a sentence. The choices have two
  // blanks after their key.
  Line("A box holds a line.");
  Line("B  the box again");
  Line("E  end");
  console_->screen().Print("Enter Choice: ");
  EXPECT_EQ(At("menu"), (std::vector<std::string>{"A box holds a line.", "1. the box again (key B)",
                                                   "2. end (key E)", "Enter Choice:",
                                                   "(choose with a key: B, E)"}));
}

TEST_F(TranscriptTest, AGraphicsScreenIsDescribedWithItsText) {
  ASSERT_EQ(console_->SelectMode(9), ModeStatus::Ok);
  Line("Only text");
  EXPECT_EQ(At("pause"), (std::vector<std::string>{
                             "(graphics screen: mode 9, 640 by 350 pixels, 16 colours)",
                             "Only text", "(press Enter)"}));
  // Changes pixels but no text, so the wait reports a drawing and repeats neither the mode
  // description nor "Only text".
  console_->painter()->Line(10, 200, 300, 200, 14);
  EXPECT_EQ(At("pause"), (std::vector<std::string>{"(a drawing or picture is shown)", "(press Enter)"}));
}

}  // namespace
}  // namespace pc
