// zel in its window as a person meets it: on a private X server (Xvfb), looked at with
// screenshots of the window, typed at and clicked with xdotool, closed as the window
// manager's close button does. The window must show the console's own PNG dump pixel
// for pixel, at the scale and in the shape asked for. Skips when Xvfb or xdotool are
// not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/x_display.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "VEMOLI";

bool WaitUntil(const std::function<bool()>& done, double limit_s = 15) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (std::chrono::steady_clock::now() < limit) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// The window's pixel (x, y) shows the display image's pixel at these coordinates.
struct Mapping {
  int col_factor;
  std::function<int(int)> image_row;
};

// Where the window and the dump differ, as a short message; empty when they agree.
// `skip` leaves out image pixels that blink.
std::string CompareWithDump(const Picture& window, const Picture& dump, const Mapping& map,
                            const std::function<bool(int, int)>& skip = {}) {
  int differences = 0;
  std::string first;
  for (int y = 0; y < window.height_px; ++y) {
    for (int x = 0; x < window.width_px; ++x) {
      const int ix = x / map.col_factor;
      const int iy = map.image_row(y);
      if (ix >= dump.width_px || iy >= dump.height_px) return "the window is larger than the dump";
      if (skip && skip(ix, iy)) continue;
      if (window.At(x, y) != dump.At(ix, iy)) {
        if (differences++ == 0) {
          char text[128];
          std::snprintf(text, sizeof text, "window (%d,%d) is %06X, dump (%d,%d) is %06X", x, y,
                        window.At(x, y), ix, iy, dump.At(ix, iy));
          first = text;
        }
      }
    }
  }
  if (differences == 0) return {};
  return std::to_string(differences) + " pixels differ; the first: " + first;
}

class WindowFrontend : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = WindowTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    server_ = std::make_unique<XvfbServer>();
    ASSERT_TRUE(server_->started()) << server_->error();
  }

  // Starts zel in the window on the lesson LESSON.ZEL with the dumps of the run.
  void StartZel(const std::vector<std::string>& lines, std::vector<std::string> options = {},
                std::vector<std::string> environment = {}) {
    WriteDosLines(dir_ / "LESSON.ZEL", lines);
    std::vector<std::string> argv = {ZEL_BINARY, "--frontend=window",
                                     "--png-out=" + (out_ / "dump.png").string(),
                                     "--screen-out=" + (out_ / "screen").string(),
                                     "--screen-log=" + (out_ / "log").string(),
                                     "--trace=" + (out_ / "trace").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("LESSON");
    environment.push_back("DISPLAY=" + server_->display());
    bool audio_named = false;
    for (const std::string& setting : environment) audio_named |= setting.starts_with("SDL_AUDIODRIVER=");
    if (!audio_named) environment.push_back("SDL_AUDIODRIVER=dummy");
    zel_ = std::make_unique<BackgroundProgram>(argv, dir_.path(), environment);
    window_ = server_->WaitForWindow(kTitle);
    ASSERT_NE(window_, 0ul) << "no window came; zel said: " << zel_->stderr_text();
  }

  // Waits until the lesson has started its n-th wait for the student (counting from 1),
  // and a moment more for the window to show it.
  bool WaitForWait(int n, const std::string& what) {
    const std::string mark = "--- " + std::to_string(n) + " " + what;
    const bool seen = WaitUntil([&] { return ReadFile(out_ / "log").find(mark) != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return seen;
  }

  Picture Capture() {
    std::optional<Picture> picture = server_->Capture(window_);
    EXPECT_TRUE(picture) << "cannot read the window";
    return picture.value_or(Picture{});
  }

  // Closes the window and returns zel's exit status.
  int CloseAndWait() {
    EXPECT_TRUE(server_->Close(window_));
    return zel_->Wait(15);
  }

  Picture Dump() {
    std::optional<Picture> dump = ReadPng(out_ / "dump.png");
    EXPECT_TRUE(dump) << "no PNG dump";
    return dump.value_or(Picture{});
  }

  std::unique_ptr<XvfbServer> server_;
  TempDir dir_;
  TempDir out_;
  std::unique_ptr<BackgroundProgram> zel_;
  unsigned long window_ = 0;
};

// A text screen with colours, line-drawing and accented characters, a blinking row on
// row 3, and the cursor after the pause prompt on row 5.
const std::vector<std::string> kTextLesson = {
    ".COL 14,1",
    ".CLS",
    "Text in the window: caf\x82 \xc9\xcd\xcd\xbb \xb0\xb1\xb2\xdb \x01\x02\x03",
    ".COL 12,0",
    "Red on black",
    ".COL 31,4",
    "Blinking",
    ".COL 7,0",
    "Plain",
    ".PAU",
};
constexpr int kBlinkRow = 3;
constexpr int kCursorRow = 5;
constexpr int kPromptCols = 13;  // "Press Enter: "

TEST_F(WindowFrontend, TextScreenIsTheDumpAtTwiceItsSizeWithSquarePixels) {
  StartZel(kTextLesson, {"--aspect=square"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  // Captures over a second: the cursor and the blinking row show in both phases.
  std::vector<Picture> captures;
  for (int i = 0; i < 12; ++i) {
    captures.push_back(Capture());
    std::this_thread::sleep_for(std::chrono::milliseconds(90));
  }
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const Picture dump = Dump();
  ASSERT_EQ(dump.width_px, 640);
  ASSERT_EQ(dump.height_px, 400);
  ASSERT_EQ(captures[0].width_px, 1280);
  ASSERT_EQ(captures[0].height_px, 800);

  const int cursor_x0 = kPromptCols * 8;
  auto in_cell = [](int ix, int iy, int row, int col) {
    return iy / 16 == row - 1 && ix / 8 == col - 1;
  };
  auto blinks = [&](int ix, int iy) {
    return iy / 16 == kBlinkRow - 1 || in_cell(ix, iy, kCursorRow, kPromptCols + 1);
  };
  const Mapping twice{2, [](int y) { return y / 2; }};
  bool blink_row_lit = false, blink_row_hidden = false, cursor_on = false, cursor_off = false;
  for (const Picture& capture : captures) {
    ASSERT_EQ(CompareWithDump(capture, dump, twice, blinks), "");
    // The blinking row: as in the dump, or all in its background (red).
    const std::string lit = CompareWithDump(capture, dump, twice, [&](int, int iy) { return iy / 16 != kBlinkRow - 1; });
    bool all_background = true;
    for (int x = 0; x < 8 * 8 * 2; ++x) {
      for (int y = (kBlinkRow - 1) * 32; y < kBlinkRow * 32; ++y) all_background &= capture.At(x, y) == 0xAA0000;
    }
    blink_row_lit |= lit.empty();
    blink_row_hidden |= all_background;
    EXPECT_TRUE(lit.empty() || all_background) << lit;
    // The cursor: the underline on lines 13 and 14 of its cell, in the colour of the
    // cell's foreground (yellow, left there by the clearing), or not there.
    bool underline = true;
    for (int x = cursor_x0 * 2; x < (cursor_x0 + 8) * 2; ++x) {
      for (int y = (kCursorRow - 1) * 32 + 26; y < (kCursorRow - 1) * 32 + 30; ++y) underline &= capture.At(x, y) == 0xFFFF55;
    }
    const std::string plain = CompareWithDump(capture, dump, twice, [&](int ix, int iy) { return !in_cell(ix, iy, kCursorRow, kPromptCols + 1); });
    cursor_on |= underline;
    cursor_off |= plain.empty();
  }
  EXPECT_TRUE(blink_row_lit && blink_row_hidden) << "the blinking row does not blink";
  EXPECT_TRUE(cursor_on && cursor_off) << "the cursor does not blink";
}

TEST_F(WindowFrontend, FourByThreeShapeRepeatsRowsByNearestNeighbour) {
  StartZel(kTextLesson, {"--scale=1"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  const Picture capture = Capture();
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const Picture dump = Dump();
  ASSERT_EQ(capture.width_px, 640);
  ASSERT_EQ(capture.height_px, 480);
  const Mapping shape{1, [](int y) { return y * 400 / 480; }};
  auto blinks = [&](int ix, int iy) {
    return iy / 16 == kBlinkRow - 1 || (iy / 16 == kCursorRow - 1 && ix / 8 == kPromptCols);
  };
  EXPECT_EQ(CompareWithDump(capture, dump, shape, blinks), "");
}

TEST_F(WindowFrontend, ScaleIsLoweredUntilTheWindowFitsTheDesktop) {
  // 3 times 640 x 480 is wider than the 1600 x 1200 desktop; twice fits.
  StartZel({"Hello", ".PAU"}, {"--scale=3"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  const Picture capture = Capture();
  EXPECT_EQ(capture.width_px, 1280);
  EXPECT_EQ(capture.height_px, 960);
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(WindowFrontend, GraphicsMode9IsTheDumpInItsPalette) {
  StartZel({".SCR 9", ".CIR CENTER=(320,175) RADIUS=120 COLOR=14", ".PAI CENTER=(320,175) COLOR=4 BOUND=14",
            ".LIN (10,10)-(630,340) COLOR=10", "Text on the graphics screen", ".PAU"},
           {"--aspect=square"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  const Picture capture = Capture();
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const Picture dump = Dump();
  ASSERT_EQ(dump.width_px, 640);
  ASSERT_EQ(dump.height_px, 350);
  ASSERT_EQ(capture.width_px, 1280);
  ASSERT_EQ(capture.height_px, 700);
  EXPECT_EQ(CompareWithDump(capture, dump, {2, [](int y) { return y / 2; }}), "");
  // The picture has the colours of the drawing, not only black and white.
  bool red = false, yellow = false;
  for (std::uint32_t rgb : capture.rgb) {
    red |= rgb == 0xAA0000;
    yellow |= rgb == 0xFFFF55;
  }
  EXPECT_TRUE(red && yellow);
}

TEST_F(WindowFrontend, GraphicsModeIn4x3FillsTheSameWindowAsText) {
  StartZel({".SCR 9", ".CIR CENTER=(320,175) RADIUS=120 COLOR=14", ".PAU"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  const Picture capture = Capture();
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const Picture dump = Dump();
  ASSERT_EQ(capture.width_px, 1280);
  ASSERT_EQ(capture.height_px, 960);
  EXPECT_EQ(CompareWithDump(capture, dump, {2, [](int y) { return y * 350 / 960; }}), "");
}

TEST_F(WindowFrontend, ALessonThatLoopsWithoutWaitingShowsItsTextAndEndsOnEsc) {
  StartZel({"Looping, press Esc", "@LAB:A", ".LOC 2,1", "@GOBACK:A"});
  // The text is there though the lesson never waits: pixels of the first row are lit.
  EXPECT_TRUE(WaitUntil([&] {
    const std::optional<Picture> picture = server_->Capture(window_);
    if (!picture) return false;
    for (int y = 0; y < picture->height_px / 25; ++y) {
      for (int x = 0; x < picture->width_px; ++x) {
        if (picture->At(x, y) != 0) return true;
      }
    }
    return false;
  }));
  ASSERT_TRUE(server_->Press(window_, {"Escape"}));
  EXPECT_EQ(zel_->Wait(15), 0) << zel_->stderr_text();
}

TEST_F(WindowFrontend, TypedKeysReachTheLesson) {
  StartZel({".FUN 2=GO:DONE", ".INF 1 (*Your name: *)", "[(.INF 1)]", ".PAU", "not reached",
            "@LAB:DONE", "done", ".PAU"});
  ASSERT_TRUE(WaitForWait(1, "line"));
  server_->SetLayout("fr");  // é on a key of its own, where there is XKB
  // Typed text with a letter of the code page's upper half, corrected with Backspace.
  ASSERT_TRUE(server_->Type(window_, "Renx"));
  ASSERT_TRUE(server_->Press(window_, {"BackSpace", "eacute", "Return"}));
  ASSERT_TRUE(WaitForWait(2, "pause"));
  ASSERT_TRUE(server_->Press(window_, {"F2"}));
  ASSERT_TRUE(WaitForWait(3, "pause"));
  ASSERT_TRUE(server_->Press(window_, {"Return"}));
  EXPECT_EQ(zel_->Wait(15), 0) << zel_->stderr_text();
  // The screens of the waits: the end of the lesson clears the screen.
  const std::string screen = ReadFile(out_ / "log");
  EXPECT_NE(screen.find("Your name: René"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[René]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("not reached"), std::string::npos) << screen;
  EXPECT_NE(screen.find("done"), std::string::npos) << screen;
}

TEST_F(WindowFrontend, ClosingTheWindowEndsTheRunWithStatusZeroWhateverTheEscSetting) {
  StartZel({"@OPT NOESCAPE", "Before the pause", ".PAU", "after"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const std::string screen = ReadFile(out_ / "screen");
  EXPECT_NE(screen.find("Before the pause"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("after"), std::string::npos) << screen;
  EXPECT_NE(ReadFile(out_ / "log").find("--- 2 end"), std::string::npos);
}

TEST_F(WindowFrontend, ScreenshotKeyWritesThePngIntoThePicturesFolderAndSaysSoInTheTitle) {
  // The desktop's folders as the user's configuration names them.
  TempDir home;
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Pictures");
  WriteFile(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
  StartZel(kTextLesson, {}, {"HOME=" + home.path().string(), "XDG_CONFIG_HOME="});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  ASSERT_TRUE(server_->Press(window_, {"F12"}));
  const std::string shot_path = (home / "Pictures" / "screen001.png").string();
  ASSERT_TRUE(WaitUntil([&] { return server_->Title(window_).find(shot_path) != std::string::npos; }))
      << server_->Title(window_);
  // F12 is the window's: the pause goes on; the title comes back after a while.
  EXPECT_TRUE(zel_->running());
  EXPECT_TRUE(WaitUntil([&] { return server_->Title(window_) == kTitle; }, 6)) << server_->Title(window_);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "screen001.png"));
  std::optional<Picture> shot = ReadPng(shot_path);
  ASSERT_TRUE(shot);
  const Picture dump = Dump();
  EXPECT_EQ(shot->width_px, dump.width_px);
  EXPECT_EQ(shot->height_px, dump.height_px);
  EXPECT_TRUE(shot->rgb == dump.rgb) << "the screenshot is not the screen";
}

TEST_F(WindowFrontend, ClickEndsAPauseWhenTheLessonUsesTheMouse) {
  StartZel({"@MOU", "Click to go on", ".PAU", "clicked", ".PAU"});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  // The right button does nothing; the left one is Enter.
  ASSERT_TRUE(server_->Click(window_, 300, 300, 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadFile(out_ / "log").find("--- 2 pause"), std::string::npos);
  ASSERT_TRUE(server_->Click(window_, 340, 320, 1));  // elsewhere: a move to where the pointer already is waits until xdotool gives up
  ASSERT_TRUE(WaitForWait(2, "pause"));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_NE(ReadFile(out_ / "screen").find("clicked"), std::string::npos);
}

TEST_F(WindowFrontend, ProgramOutputAndAnInteractiveShellShowInTheWindow) {
  StartZel({"before", "@SHE (*echo printed-by-a-program*)", "after", "@SHE", "back in the lesson", ".PAU"});
  ASSERT_TRUE(WaitForWait(2, "program"));  // the interactive shell
  ASSERT_TRUE(server_->Type(window_, "echo typed-$((6*7))"));
  ASSERT_TRUE(server_->Press(window_, {"Return"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(server_->Type(window_, "exit"));
  ASSERT_TRUE(server_->Press(window_, {"Return"}));
  ASSERT_TRUE(WaitForWait(3, "pause"));
  EXPECT_EQ(CloseAndWait(), 0);
  const std::string screen = ReadFile(out_ / "screen");
  EXPECT_NE(screen.find("printed-by-a-program"), std::string::npos) << screen;
  EXPECT_NE(screen.find("typed-42"), std::string::npos) << screen;
  EXPECT_NE(screen.find("back in the lesson"), std::string::npos) << screen;
}

TEST_F(WindowFrontend, MusicSoundsThroughTheAudioDevice) {
  // The disk driver of the audio library writes what it is given to a file.
  const fs::path samples = out_ / "audio.raw";
  StartZel({".PLA (*T255L16CDEFGAB*)", "played", ".PAU"},
           {}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + samples.string()});
  ASSERT_TRUE(WaitForWait(1, "pause"));
  EXPECT_EQ(CloseAndWait(), 0) << zel_->stderr_text();
  const std::string audio = ReadFile(samples);
  if (audio.empty()) GTEST_SKIP() << "the audio library's disk driver is not available";
  bool sound = false;
  for (char byte : audio) sound |= byte != 0;
  EXPECT_TRUE(sound) << "only silence reached the audio device";
}

TEST_F(WindowFrontend, AskedForWithoutADesktopSaysWhyInOneLine) {
  // No desktop for this run: the window that was asked for cannot open, and the run
  // ends there.
  TempDir outputs;
  WriteDosLines(dir_ / "LESSON.ZEL", {"Hello", ".PAU"});
  BackgroundProgram zel({ZEL_BINARY, "--frontend=window", "--screen-out=" + (outputs / "s").string(), "LESSON"},
                        dir_.path(), {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(zel.Wait(15), 2);
  EXPECT_EQ(zel.stderr_text(),
            "zel: no window: no desktop to open it on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
}

}  // namespace
}  // namespace zeltest
