// Images and animation: image files good and bad, placing by exclusive-or and its
// limits, the slide of ".MOV", the frames of ".LOA" and the counts and pace of ".ANI";
// and the display probe of "@MONITOR".
#include <gtest/gtest.h>

#include <fstream>

#include "runner/core/failure.h"
#include "runner/core/script_text.h"
#include "runner/graphics/display_probe.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/graphics/images.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

// Counts the waits named "frame", which lets a test check the number of animation steps apart from
// the time they took. Tests that need scripted keys call `Boot` again with them.
class Images : public RunnerFixture {
 protected:
  void Boot(const std::string& keys = "") {
    // The observer is set after the fixture's own `Boot`, on the console that this call leaves in
    // place. A second `Boot` does not reset the counter.
    RunnerFixture::Boot(keys);
    console().SetWaitObserver([this](std::string_view what) {
      if (what == "frame") ++frame_waits_;
    });
  }
  void SetUp() override { Boot(); }

  // An image file of a block filled with one colour, written in the current mode.
  void WriteSolidImage(const std::string& name, int width, int height, int color) {
    // The colours and the painter's mode come from the console, so the mode must be selected with
    // .SCR before an image is written for it.
    pc::Bitmap pixels(width, height, console().bitmap().colors);
    std::fill(pixels.pixels.begin(), pixels.pixels.end(), static_cast<std::uint8_t>(color));
    pc::GraphicsPainter painter(pixels, console().painter()->mode());
    std::vector<std::uint16_t> block;
    // The corners are inclusive, hence the minus one: a width of 25 covers columns 0 to 24.
    ASSERT_EQ(painter.GetImage(0, 0, width - 1, height - 1, block), pc::PaintStatus::Ok);
    std::ofstream out(name, std::ios::binary);
    // The order matters: word count, then height, then width, as `ReadImageFile` takes them.
    out << block.size() << " " << height << " " << width << "\r\n";
    for (std::size_t i = 0; i < block.size(); ++i) {
      // Words are written as signed 16-bit numbers, so 0xFFFF becomes -1. Every eighth word ends
      // its line, the others are followed by a comma.
      out << static_cast<std::int16_t>(block[i]) << (i % 8 == 7 ? "\r\n" : ",");
    }
    out << "\r\n";
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  double Now() { return console().clock().now_s(); }

  int frame_waits_ = 0;
};

TEST_F(Images, TwoPutsAtOnePlaceLeaveTheScreenAsItWas) {
  Run(".SCR 9");
  // The circle puts another colour on the screen, so restoring it means more than clearing it.
  Run(".CIR CENTER=(70,70) RADIUS=30 COLOR=4");
  WriteSolidImage("BOX.IMG", 25, 17, 9);
  Run(".GET BOX");
  const std::vector<std::uint8_t> before = console().bitmap().pixels;
  Run(".PUT 50,50");
  EXPECT_NE(console().bitmap().pixels, before);
  // On black the exclusive-or gives the image's own colour, 0 ^ 9 = 9. The box covers columns 50
  // to 74 and rows 50 to 66, so 75,67 lies just outside.
  EXPECT_EQ(Pixel(50, 50), 9);
  EXPECT_EQ(Pixel(74, 66), 9);
  EXPECT_EQ(Pixel(75, 67), 0);
  // A second exclusive-or cancels the first: a circle pixel goes from 4 to 4 ^ 9 = 13 and back to
  // 13 ^ 9 = 4.
  Run(".PUT 50,50");
  EXPECT_EQ(console().bitmap().pixels, before);
}

TEST_F(Images, PutIsMovedBackOntoTheScreen) {
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 40, 30, 3);
  Run(".GET BOX");
  // The screen is 320 by 200, so a 40 by 30 image can start no further than 320 - 40 = 280 and 200
  // - 30 = 170.
  Run(".PUT 300,190");
  EXPECT_EQ(Pixel(280, 170), 3);
  EXPECT_EQ(Pixel(319, 199), 3);
  EXPECT_EQ(Pixel(279, 170), 0);
  EXPECT_EQ(Pixel(280, 169), 0);
  // The full count shows that the image was moved and not clipped.
  EXPECT_EQ(CountColor(3), 40 * 30);
}

TEST_F(Images, PutLeftOfTheScreenIsARunTimeFailure) {
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 40, 30, 3);
  Run(".GET BOX");
  // Positions past the right or lower edge are pulled back, but negative ones throw, and nothing
  // is drawn.
  EXPECT_THROW(Run(".PUT -1,10"), zel::RunFailure);
  EXPECT_THROW(Run(".PUT 10,-1"), zel::RunFailure);
  EXPECT_EQ(CountColor(3), 0);
}

TEST_F(Images, ImageNamesTakeTheirExtension) {
  Run(".SCR 1");
  // The file name is in small letters and the command gives neither that case nor the extension.
  WriteSolidImage("pic.img", 8, 8, 2);
  Run(".GET PIC");
  EXPECT_EQ(state().graphics.ImageWidth, 8);
  EXPECT_EQ(Row(1), "");
  Run(".LOA PIC,PIC,PIC,PIC,MISSING");  // a fifth name is ignored
  EXPECT_EQ(Row(1), "");
  // Frames are numbered from 1. The same file fills each of the four, so all equal the block that
  // .GET read.
  for (int f = 1; f <= 4; ++f) EXPECT_EQ(state().graphics.AnimationFrames[f], state().graphics.ImageBuffer);
}

TEST_F(Images, BadImageFilesFailCleanly) {
  Boot();
  struct Case {
    std::string text;
    // Tells how far reading got. A refused header leaves the one word the target began with; an
    // accepted one sizes the target to its count before the words are read, so "5 10 8" with two
    // words leaves 5. Words must fit 16 signed bits, which 70000 and -40000 do not.
    std::size_t words_after;  // the words the target holds after the failure
  } cases[] = {
      {"", 1},
      {"5 10 8\r\n1,2", 5},
      {"-5 10 8\r\n1,2,3", 1},
      {"0 10 8", 1},
      {"99999 10 8 1 2", 1},
      {"2 10 8\r\n1,70000", 2},
      {"2 10 8\r\n1,-40000", 2},
      {"2 10 8\r\n1,abc", 2},
      {"x 10 8\r\n1,2", 1},
      {"\x1a" "2 10 8\r\n1,2", 1},
      {"2 1E40 99999 1 2", 1},
  };
  for (const Case& c : cases) {
    WriteText("BAD.IMG", c.text);
    // Starting with one word makes an untouched target differ from one resized to 2 or 5.
    zel::ImageBlock target(1, 0);
    EXPECT_THROW(zel::ReadImageFile(state(), "BAD.IMG", target), zel::RunFailure) << c.text;
    EXPECT_EQ(target.size(), c.words_after) << c.text;
  }
  EXPECT_THROW(
      {
        zel::ImageBlock target;
        zel::ReadImageFile(state(), "NONE.IMG", target);
      },
      zel::RunFailure);
}

TEST_F(Images, ImageFilesReadAsSequentialNumbers) {
  Boot();
  // Commas, blanks and line ends all separate numbers, and empty lines before a number are
  // skipped. This reads as count 3, height 7.5 and width 12, then the words -1, 2.4 rounded to 2,
  // and 0 for the empty field between the last two commas.
  WriteText("OK.IMG", "  3 , 7.5 ,\r\n\r\n  12\r\n-1  2.4,,\r\n");
  zel::ImageBlock target;
  zel::ReadImageFile(state(), "OK.IMG", target);
  EXPECT_EQ(target, (zel::ImageBlock{0xFFFF, 2, 0}));
  EXPECT_EQ(state().graphics.ImageHeight, 7.5);
  EXPECT_EQ(state().graphics.ImageWidth, 12);
}

TEST_F(Images, MoveLeavesTheImageAtItsEndPoint) {
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 20, 10, 3);
  Run(".GET BOX");
  // The step waits aim at times counted from `LastWaitTime`; setting it to the present makes the
  // measured time that of the move alone.
  state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  const double start = Now();
  Run(".MOV (10,10)-(100,10)");
  // Without STEPS the move takes 30 steps, one wait each.
  EXPECT_EQ(frame_waits_, 30);
  // One image's worth of pixels means that every copy on the way was erased again.
  EXPECT_EQ(CountColor(3), 20 * 10);
  EXPECT_EQ(Pixel(100, 10), 3);
  EXPECT_EQ(Pixel(119, 19), 3);
  // 30 steps of about a twentieth of a second, at the clock's ticks of 1/18 second.
  EXPECT_GT(Now() - start, 1.4);
  EXPECT_LT(Now() - start, 2.0);
}

TEST_F(Images, MoveOffTheScreenStopsAndLeavesNoCopy) {
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 40, 30, 3);
  Run(".GET BOX");
  // The last step would put the 40 pixel wide image at 300 to 339, past column 319. Unlike .PUT,
  // .MOV does not pull it back but stops with a message and a tone.
  Run(".MOV (10,100)-(300,100) STEPS=3");
  for (int y = 100; y < 130; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(Row(2), "MOVE PARAMETERS ERROR");
  EXPECT_EQ(trace_.back(), "play o2l16a");
}

TEST_F(Images, MoveStepsBelowOneAreAnError) {
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 4, 4, 3);
  Run(".GET BOX");
  state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  for (const char* line : {".MOV (10,100)-(20,100) STEPS=0", ".MOV (10,100)-(20,100) STEPS=-3"}) {
    Run(line);
    EXPECT_EQ(Pixel(10, 100), 0) << line;
    EXPECT_EQ(Pixel(20, 100), 0) << line;
  }
  // The step count is judged before anything is drawn or waited for.
  EXPECT_EQ(frame_waits_, 0);
  // Each message takes two rows, so the one from the second line stands in row 4.
  EXPECT_EQ(Row(4), "MOVE PARAMETERS ERROR");
  // The tone took longer than a step: the next wait counts from the clock of now.
  state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  Run(".MOV (10,100)-(20,100) STEPS=1");
  EXPECT_EQ(frame_waits_, 1);
  EXPECT_EQ(Pixel(20, 100), 3);
}

// Starts each test in mode 1 with the same 4 by 4 image in all four frames, so that the tests
// differ only in their .ANI lines.
class Animate : public Images {
 protected:
  void SetUp() override {
    Boot();
    Run(".SCR 1");
    // The image must be written after .SCR, whose mode decides its layout, and before .LOA reads
    // it.
    WriteSolidImage("F.IMG", 4, 4, 3);
    Run(".LOA F,F,F,F");
    state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  }
};

// An axis counts its distance divided by its step, 5 unless given; the smaller count, divided by 4
// and rounded with halves going to the even number, gives the cycles. From 10 to 200 that is 190 /
// 5 = 38 steps, 9.5 cycles, so 10 cycles and 40 waits. An axis without travel counts 1000, but 0
// once its step is given.
TEST_F(Animate, CountsFollowTheShorterAxis) {
  struct Case {
    std::string line;
    int waits;
  } cases[] = {
      {".ANI (10,100)-(200,100)", 40},                // 38 steps: 10 cycles of 4 frames
      {".ANI (10,100)-(200,150)", 8},                 // 10 steps down: 2.5 cycles, to the even 2
      {".ANI (50,50)-(50,50)", 1000},                 // both counts 1000: 250 cycles
      {".ANI (50,50)-(50,50) STEPX=5", 0},            // 0 steps along x
      {".ANI (50,50)-(50,50) STEPY=2", 0},
      {".ANI (10,100)-(200,100) STEPX=20", 8},        // 10 steps: 2.5 cycles to 2
      {".ANI (10,100)-(200,100) STEPX=10", 20},       // 19 steps: 4.75 cycles to 5
  };
  for (const Case& c : cases) {
    frame_waits_ = 0;
    Run(c.line);
    EXPECT_EQ(frame_waits_, c.waits) << c.line;
  }
}

TEST_F(Animate, PauseIsInTenthsOfASecond) {
  // This first run ends with a wait, so the timed run after it starts from a fresh `LastWaitTime`.
  Run(".ANI (10,100)-(200,100) STEPX=20 PAUSE=2");
  const double start = Now();
  Run(".ANI (10,100)-(200,100) STEPX=20 PAUSE=2");
  // Both runs are counted, 8 waits each, but only the second is timed: 8 * 0.2 = 1.6 seconds, with
  // a margin for the clock's ticks.
  EXPECT_EQ(frame_waits_, 16);
  EXPECT_NEAR(Now() - start, 8 * 0.2, 0.25);
}

TEST_F(Animate, FramesMoveAndErase) {
  Run(".ANI (10,100)-(200,100) STEPX=20 PAUSE=1");
  // Each frame is erased after it was shown: nothing stays.
  EXPECT_EQ(CountColor(3), 0);
  // Ten steps make 2.5 cycles, rounded to 2, so eight frames each moved the position by 20: 10 +
  // 160 = 170.
  EXPECT_EQ(state().graphics.FramePositions[1].x, 10 + 8 * 20);
  EXPECT_EQ(state().graphics.FramePositions[4].y, 100);
}

TEST_F(Animate, UnloadedFrameOrOffScreenEndsSilently) {
  // A block of one word counts as an unloaded frame. Frames 1 and 2 are shown, then the animation
  // ends at the third.
  state().graphics.AnimationFrames[3] = zel::ImageBlock(1, 0);
  Run(".ANI (10,100)-(200,100)");
  EXPECT_EQ(frame_waits_, 2);
  // Fills the third frame again; without it the next run would also end after two waits.
  Run(".LOA F,F,F");
  frame_waits_ = 0;
  // In steps of 5 the 4 pixel wide frame still fits at 300, 305, 310 and 315, where it ends at
  // 318; 320 lies off the screen, which leaves four waits.
  Run(".ANI (300,100)-(400,100)");  // off the right edge after the first step
  EXPECT_EQ(frame_waits_, 4);
  EXPECT_EQ(Row(1), "");
  // A line without an end point is an error in the command itself, so it does show a message and
  // beep.
  Run(".ANI (1,1)");
  EXPECT_EQ(Row(1), "@Animate error");
  EXPECT_EQ(trace_.back(), "beep");
}

TEST_F(Images, EscEndsOnlyTheCurrentWait) {
  // Both keys arrive while the move runs, which takes about one and a half seconds: the Esc after
  // 0.3 seconds, the x after 0.6.
  Boot("{WAIT 0.3}{ESC}{WAIT 0.3}x");
  Run(".SCR 1");
  WriteSolidImage("BOX.IMG", 4, 4, 3);
  Run(".GET BOX");
  state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  Run(".MOV (10,10)-(100,10)");
  // All 30 waits still happen, so Esc shortened one step and did not end the move.
  EXPECT_EQ(frame_waits_, 30);
  EXPECT_EQ(Pixel(100, 10), 3);
  EXPECT_EQ(state().LastKey, "");  // the x after the Esc was discarded
}

TEST_F(Images, FrameWaitLeavesEscInLastKey) {
  Boot("{ESC}");
  state().graphics.LastWaitTime = console().clock().SecondsSinceMidnight();
  const double start = Now();
  // The target lies five seconds ahead, so returning within one second shows that Esc ended the
  // wait.
  zel::FrameWait(state(), state().graphics.LastWaitTime + 5);
  EXPECT_EQ(state().LastKey, "\x1b");
  EXPECT_LT(Now() - start, 1);
}

TEST_F(Images, FrameWaitDoesNotWaitJustAfterStart) {
  Boot();
  const double start = Now();
  zel::FrameWait(state(), 0.05);  // the first wait of a run: target below 0.1
  EXPECT_EQ(Now(), start);
  // The clock of seconds since midnight starts again at 0 and would not reach such a target, so
  // the wait has to give up early.
  zel::FrameWait(state(), state().graphics.LastWaitTime + 50000);  // past midnight
  EXPECT_LT(Now() - start, 1);
}

TEST_F(Images, DisplayProbeFindsEveryModeButFiveAndSix) {
  zel::DisplayProbe(state());
  for (int m = 0; m <= 12; ++m) {
    EXPECT_EQ(state().graphics.ModeAvailable[m], (m == 5 || m == 6) ? 0 : 1) << m;
  }
  // Probing switches through the modes, so it must return to the text screen.
  EXPECT_EQ(console().mode(), 0);
}

TEST_F(Images, MonitorChoosesTheFirstAvailableMode) {
  struct Case {
    // Holds pairs of mode and label, tried from left to right. In the second row modes 5 and 6 are
    // missing, so 2 wins; its label is upcased and loses the blanks at its end, while the fourth
    // row shows that a leading blank is kept.
    std::string parameter;
    int status;
    std::string line;
  } cases[] = {
      {"(*12:VGA,9:EGA,1:CGA*)", zel::kStatusOk, "@GOBACK:VGA"},
      {"(*5:X, 6:Y,  2:cga two  *)", zel::kStatusOk, "@GOBACK:CGA TWO"},
      {"(*5: lead*)", zel::kStatusFailed, ""},
      {"(*0: lead*)", zel::kStatusOk, "@GOBACK: LEAD"},
      {"(*13:X*)", zel::kStatusFailed, ""},
      {"", zel::kStatusFailed, ""},
  };
  for (const Case& c : cases) {
    // Success overwrites the line with a jump, so each case sets it anew.
    state().CurrentLine = "@MONITOR " + c.parameter;
    zel::MonitorCommand(state());
    EXPECT_EQ(state().StatusFlag, c.status) << c.parameter;
    if (c.status == zel::kStatusOk) {
      EXPECT_EQ(state().CurrentLine, c.line);
      // The command word is replaced together with the line, so the two still match when the jump
      // is carried out.
      EXPECT_EQ(state().CommandWord, "@GOB");
    }
  }
  // The probe's result is kept: six commands switched to mode 12 a single time.
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "mode 12"), 1);  // probed once
}

}  // namespace
}  // namespace zeltest
