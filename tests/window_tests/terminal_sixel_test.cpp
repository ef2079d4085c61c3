// zel's terminal frontend in a terminal that draws sixel images (xterm as a VT340, on a
// private X server): the graphics screen must fill the terminal at 4:3 and look like
// the console's own PNG dump at the terminal's scale. Skips when Xvfb or xterm is
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/x_display.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

constexpr const char* kTitle = "ZEL-SIXEL";
// The share of the picture's pixels that must show the dump's colour.
constexpr double kSimilarityThreshold = 0.97;
// The share of the pixels a change drew that must show in the terminal.
constexpr double kChangedThreshold = 0.95;

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 48 || d < -48) return false;
  }
  return true;
}

// The frame's colour, light cyan, as the terminal's palette makes it.
bool FrameColour(std::uint32_t rgb) { return Near(rgb, 0x55FFFF); }

struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Box FrameOf(const Picture& shot) {
  Box box;
  for (int y = 0; y < shot.height_px; ++y) {
    for (int x = 0; x < shot.width_px; ++x) {
      if (!FrameColour(shot.At(x, y))) continue;
      if (box.top < 0) box.top = y;
      box.bottom = y;
      box.left = box.left < 0 ? x : std::min(box.left, x);
      box.right = std::max(box.right, x);
    }
  }
  return box;
}

// The share of the screenshot's pixels inside `box` that show the dump's colour there.
double Similarity(const Picture& shot, const Box& box, const Picture& dump) {
  long same = 0;
  long all = 0;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const int dx = (x - box.left) * dump.width_px / box.width();
      const int dy = (y - box.top) * dump.height_px / box.height();
      ++all;
      same += Near(shot.At(x, y), dump.At(dx, dy)) ? 1 : 0;
    }
  }
  return all ? static_cast<double>(same) / static_cast<double>(all) : 0;
}

// The share of the pixels that differ from `before` in `after` whose colour the
// screenshot shows where they lie (give or take a pixel of the scaling).
double ChangeShown(const Picture& shot, const Box& box, const Picture& before, const Picture& after) {
  long shown = 0;
  long changed = 0;
  for (int y = 0; y < after.height_px; ++y) {
    for (int x = 0; x < after.width_px; ++x) {
      if (after.At(x, y) == before.At(x, y)) continue;
      ++changed;
      const int sx = box.left + x * box.width() / after.width_px;
      const int sy = box.top + y * box.height() / after.height_px;
      bool seen = false;
      for (int dy = -1; dy <= 1 && !seen; ++dy) {
        for (int dx = -1; dx <= 1 && !seen; ++dx) {
          const int px = std::clamp(sx + dx, 0, shot.width_px - 1);
          const int py = std::clamp(sy + dy, 0, shot.height_px - 1);
          seen = Near(shot.At(px, py), after.At(x, y));
        }
      }
      shown += seen ? 1 : 0;
    }
  }
  return changed ? static_cast<double>(shown) / static_cast<double>(changed) : 0;
}

// The dump of the lesson DRAWING when it stands at its wait number `waits` (from 1).
std::optional<Picture> DumpAt(const TempDir& dir, int waits) {
  std::string keys;
  for (int i = 1; i < waits; ++i) keys += "{ENTER}";
  ZelRun headless = RunZel({.dir = dir.path(), .words = {"DRAWING"}, .keys = keys, .png = true});
  return ReadPng(headless.png);
}

TEST(TerminalSixel, TheDrawingFillsTheTerminalAtFourToThreeAndLooksLikeTheDump) {
  if (std::string why = WindowTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (RunCommand({"sh", "-c", "command -v xterm >/dev/null 2>&1"}) != 0) GTEST_SKIP() << "xterm is not installed";
  TempDir dir;
  // A drawing, then more of it in the lower half, which only the rows below change
  // (the second pause's prompt is a blank there).
  WriteDosLines(dir / "DRAWING.ZEL",
                {".SCR 9", ".CIR CENTER=(320,120) RADIUS=80 COLOR=14", ".PAI CENTER=(320,120) COLOR=1 BOUND=14",
                 ".DRA (*BM280,100 C12 R80 D40 L80 U40 BM300,160 C10 TA45 R30 TA0*)", ".LIN (20,251)-(620,251)",
                 ".DRA (*BM0,0 C11 R639 D349 L639 U349*)", ".PAU", ".CIR CENTER=(500,300) RADIUS=30 COLOR=13",
                 ".LIN (20,280)-(620,280)", ".LOC 20,2", ".PAU (* *)"});
  const std::optional<Picture> first = DumpAt(dir, 1);
  const std::optional<Picture> second = DumpAt(dir, 2);
  ASSERT_TRUE(first && second);

  XvfbServer server;
  ASSERT_TRUE(server.started()) << server.error();
  BackgroundProgram xterm({"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                           "XTerm*decTerminalID: vt340", "-geometry", "80x25", "-title", kTitle, "-e",
                           ZEL_BINARY, "--frontend=terminal", "DRAWING"},
                          dir.path(), {"DISPLAY=" + server.display(), "LC_ALL=C.UTF-8", "SDL_AUDIODRIVER=dummy"});
  const unsigned long window = server.WaitForWindow(kTitle);
  ASSERT_NE(window, 0ul) << xterm.stderr_text();

  for (const Picture* dump : {&*first, &*second}) {
    if (dump == &*second) {
      ASSERT_TRUE(server.Press(window, {"Return"}));
    }
    // Waits for the picture to be drawn as a whole, up to a limit for a loaded machine.
    std::optional<Picture> shot;
    Box frame;
    double similarity = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      shot = server.Capture(window);
      if (shot) {
        frame = FrameOf(*shot);
        similarity = frame.top >= 0 ? Similarity(*shot, frame, *dump) : 0;
      }
      if (similarity >= kSimilarityThreshold &&
          (dump == &*first || ChangeShown(*shot, frame, *first, *second) >= kChangedThreshold)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < limit);
    ASSERT_TRUE(shot);
    ASSERT_GE(frame.top, 0) << "no picture in the terminal";
    EXPECT_GE(similarity, kSimilarityThreshold) << (dump == &*first ? "first" : "second") << " picture";
    // What the second picture added shows, drawn again where it changed.
    if (dump == &*second) {
      EXPECT_GE(ChangeShown(*shot, frame, *first, *second), kChangedThreshold);
    }
    // Scaled to the terminal: 4:3, as tall as the terminal leaves room for (all rows
    // but the last, which would scroll) and inside the window.
    const double shape = static_cast<double>(frame.width()) / frame.height();
    EXPECT_NEAR(shape, 4.0 / 3.0, 0.06) << frame.width() << " x " << frame.height();
    EXPECT_GT(frame.height(), shot->height_px * 22 / 25) << frame.height() << " of " << shot->height_px;
    EXPECT_LE(frame.right, shot->width_px - 1);
    EXPECT_LE(frame.bottom, shot->height_px - 1);
    // Around the picture, the PC's background: black, not the terminal's white.
    EXPECT_EQ(shot->At(frame.left / 2, shot->height_px / 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot->At(frame.left + 4, shot->height_px - 8) & 0xFFFFFF, 0u);
  }
}

}  // namespace
}  // namespace zeltest
