// zel's terminal frontend in a terminal that draws sixel images (xterm as a VT340, on a
// private X server): the graphics screen must fill the terminal at 4:3 and look like
// the console's own PNG dump at the terminal's scale. Skips when Xvfb or xterm is
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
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
// The share of the pixels of the grid's text cells on a graphics screen that must show
// the dump's colour.
constexpr double kTextSimilarityThreshold = 0.9;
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
  ASSERT_EQ(WindowTestsUnavailable(), "");
  ASSERT_EQ(RunCommand({"sh", "-c", "command -v xterm >/dev/null 2>&1"}), 0) << "xterm is not installed (scripts/install-deps.sh)";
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


// The code points of a UTF-8 row of a screen dump.
std::vector<char32_t> CodePoints(const std::string& row) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < row.size();) {
    const auto lead = static_cast<unsigned char>(row[i]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < row.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The cells of an 80 x 25 terminal's screenshot where a character shows: pixels in
// more than the cell's commonest colour.
std::vector<bool> CellsWithInk(const Picture& shot) {
  const int cw = shot.width_px / 80;
  const int ch = shot.height_px / 25;
  std::vector<bool> ink(80 * 25);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      std::vector<std::pair<std::uint32_t, int>> counts;
      for (int y = row * ch; y < (row + 1) * ch; ++y) {
        for (int x = col * cw; x < (col + 1) * cw; ++x) {
          const std::uint32_t rgb = shot.At(x, y) & 0xFFFFFF;
          auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == rgb; });
          if (it == counts.end()) counts.push_back({rgb, 1});
          else ++it->second;
        }
      }
      ink[static_cast<std::size_t>(row * 80 + col)] = counts.size() > 1;
    }
  }
  return ink;
}

// The cells whose character shows in the screenshot and not in the dump, or the other
// way round. Blocks and the like fill their cells in one colour and count as either.
int InkDifferences(const Picture& shot, const std::string& screen) {
  const std::vector<bool> ink = CellsWithInk(shot);
  std::istringstream rows(screen);
  std::string line;
  int differences = 0;
  for (int row = 0; row < 25; ++row) {
    if (!std::getline(rows, line)) line.clear();
    std::vector<char32_t> cells = CodePoints(line);
    cells.resize(80, U' ');
    for (int col = 0; col < 80; ++col) {
      const char32_t c = cells[static_cast<std::size_t>(col)];
      if (c >= 0x2580 && c <= 0x259F) continue;  // block elements
      differences += (c != U' ') != ink[static_cast<std::size_t>(row * 80 + col)] ? 1 : 0;
    }
  }
  return differences;
}

// The box of the pixels that are not black.
Box DrawnBox(const Picture& picture) {
  Box box;
  for (int y = 0; y < picture.height_px; ++y) {
    for (int x = 0; x < picture.width_px; ++x) {
      if ((picture.At(x, y) & 0xFFFFFF) == 0) continue;
      if (box.top < 0) box.top = y;
      box.bottom = y;
      box.left = box.left < 0 ? x : std::min(box.left, x);
      box.right = std::max(box.right, x);
    }
  }
  return box;
}

// How much of a graphics screen's screenshot shows the dump: the share of its pixels
// that show the dump's colour, in the drawing's box (the boxes of the non-black pixels
// of each laid on each other) and in the cells of the character grid that hold text
// (whatever is drawn, the text must be there); 0 unless the screenshot's box has the
// shape of the dump's at 4:3.
struct Likeness {
  double drawing = 0;
  double text = 0;
};

Likeness GraphicsLikeTheDump(const Picture& shot, const Picture& dump, const std::string& screen) {
  const Box in_dump = DrawnBox(dump);
  const Box in_shot = DrawnBox(shot);
  if (in_dump.top < 0 || in_shot.top < 0) return {};
  const double scale_x = static_cast<double>(in_shot.width()) / in_dump.width();
  const double scale_y = static_cast<double>(in_shot.height()) / in_dump.height();
  const double four_to_three = 4.0 / 3.0 * dump.height_px / dump.width_px;
  if (std::abs(scale_x / scale_y - four_to_three) > 0.06) return {};
  // The share of the screenshot's pixels over a box of the dump that match.
  auto share = [&](const std::vector<Box>& boxes) {
    long same = 0;
    long all = 0;
    for (const Box& box : boxes) {
      const int top = in_shot.top + static_cast<int>(std::lround((box.top - in_dump.top) * scale_y));
      const int left = in_shot.left + static_cast<int>(std::lround((box.left - in_dump.left) * scale_x));
      const int bottom = in_shot.top + static_cast<int>(std::lround((box.bottom - in_dump.top) * scale_y));
      const int right = in_shot.left + static_cast<int>(std::lround((box.right - in_dump.left) * scale_x));
      for (int y = std::max(top, 0); y <= std::min(bottom, shot.height_px - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, shot.width_px - 1); ++x) {
          const int dx = std::clamp(in_dump.left + static_cast<int>((x - in_shot.left) / scale_x), 0, dump.width_px - 1);
          const int dy = std::clamp(in_dump.top + static_cast<int>((y - in_shot.top) / scale_y), 0, dump.height_px - 1);
          ++all;
          same += Near(shot.At(x, y), dump.At(dx, dy)) ? 1 : 0;
        }
      }
    }
    return all ? static_cast<double>(same) / static_cast<double>(all) : 1.0;
  };
  // Of the text's pixels (in its cells of 8 x 14 on the demo's graphics screens), the
  // share that shows where it lies (give or take a pixel of the scaling), for the row
  // where the least does.
  double text = 1.0;
  std::istringstream rows(screen);
  std::string line;
  for (int row = 0; row < 25 && std::getline(rows, line); ++row) {
    const std::vector<char32_t> cells = CodePoints(line);
    long shown = 0;
    long inked = 0;
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
      if (cells[static_cast<std::size_t>(col)] == U' ') continue;
      for (int y = row * 14; y < (row + 1) * 14 && y < dump.height_px; ++y) {
        for (int x = col * 8; x < (col + 1) * 8 && x < dump.width_px; ++x) {
          if ((dump.At(x, y) & 0xFFFFFF) == 0) continue;
          ++inked;
          const int sx = in_shot.left + static_cast<int>(std::lround((x - in_dump.left) * scale_x));
          const int sy = in_shot.top + static_cast<int>(std::lround((y - in_dump.top) * scale_y));
          bool seen = false;
          for (int dy = -1; dy <= 1 && !seen; ++dy) {
            for (int dx = -1; dx <= 1 && !seen; ++dx) {
              seen = Near(shot.At(std::clamp(sx + dx, 0, shot.width_px - 1), std::clamp(sy + dy, 0, shot.height_px - 1)),
                          dump.At(x, y));
            }
          }
          shown += seen ? 1 : 0;
        }
      }
    }
    if (inked > 0) text = std::min(text, static_cast<double>(shown) / static_cast<double>(inked));
  }
  return {share({in_dump}), text};
}

// A screen of the demo course: the key script that brings a headless run to it, and
// what the student types there and presses after it.
struct DemoScreen {
  std::string keys_before;
  bool graphics = false;
  std::string typed;
  std::vector<std::string> pressed = {"Return"};
  double limit_s = 20;  // how long it may take to come, on a loaded machine
};

TEST(TerminalSixel, EveryScreenOfTheDemoIsLegible) {
  ASSERT_EQ(WindowTestsUnavailable(), "");
  ASSERT_EQ(RunCommand({"sh", "-c", "command -v xterm >/dev/null 2>&1"}), 0) << "xterm is not installed (scripts/install-deps.sh)";
  TempDir dir;
  std::filesystem::copy(std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "demo", dir.path());
  // With --seed=1 the question bank asks for the leap year's days and the word VEMOLI.
  // Each screen's key script is the one before it and what was typed and pressed there.
  std::vector<DemoScreen> walk = {
      {""},
      // Once the walking figure has walked and slid back, some 8 seconds of frames that a
      // slow build draws later; headless, they pass on the virtual clock.
      {"{ENTER}{WAIT 60}", true, "", {"Return"}, 60},
      {"{ENTER}", false, "", {"Next"}},
      {"{PGDN}", false, "", {"Escape"}},
      {"{ESC}", true},
      {"{ENTER}", false, "366"},
      {"366{ENTER}", false, "VEMOLI"},
      {"VEMOLI{ENTER}"},
      {"{ENTER}", false, "Paris"},
      {"Paris{ENTER}", false, "linux"},
      {"linux{ENTER}", false, "5"},
      {"5{ENTER}", false, "red,green,blue"},
      {"red,green,blue{ENTER}", false, "Beethoven"},
      {"Beethoven{ENTER}", false, "Practice makes perfect.", {}},  // taken without Enter
      {"Practice makes perfect."},
      {"{ENTER}"},  // the grade report
      {"{ENTER}", false, "", {"E"}},  // the menu in a box
      {"E"},
  };
  for (std::size_t i = 1; i < walk.size(); ++i) walk[i].keys_before = walk[i - 1].keys_before + walk[i].keys_before;
  std::vector<ZelRun> dumps;
  for (const DemoScreen& screen : walk) {
    dumps.push_back(RunZel({.dir = dir.path(), .words = {"DEMO"}, .keys = screen.keys_before,
                            .options = {"--seed=1"}, .png = true}));
  }

  XvfbServer server;
  ASSERT_TRUE(server.started()) << server.error();
  BackgroundProgram xterm({"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                           "XTerm*decTerminalID: vt340", "-b", "0", "-geometry", "80x25", "-title", kTitle, "-e",
                           ZEL_BINARY, "--frontend=terminal", "--seed=1", "DEMO"},
                          dir.path(), {"DISPLAY=" + server.display(), "LC_ALL=C.UTF-8", "SDL_AUDIODRIVER=dummy"});
  const unsigned long window = server.WaitForWindow(kTitle);
  ASSERT_NE(window, 0ul) << xterm.stderr_text();

  for (std::size_t i = 0; i < walk.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1) + " after \"" + walk[i].keys_before + "\"");
    std::optional<Picture> dump = ReadPng(dumps[i].png);
    ASSERT_TRUE(dump);
    // Waits for the screen to be drawn as a whole, up to a limit for a loaded machine.
    std::optional<Picture> shot;
    Likeness likeness;
    int differences = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(walk[i].limit_s);
    do {
      shot = server.Capture(window);
      if (shot && walk[i].graphics) {
        likeness = GraphicsLikeTheDump(*shot, *dump, dumps[i].screen);
        if (likeness.drawing >= kSimilarityThreshold && likeness.text >= kTextSimilarityThreshold) break;
      } else if (shot) {
        differences = InkDifferences(*shot, dumps[i].screen);
        if (differences <= 2) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < limit);
    ASSERT_TRUE(shot);
    if (walk[i].graphics) {
      ASSERT_GE(likeness.drawing, kSimilarityThreshold);
      ASSERT_GE(likeness.text, kTextSimilarityThreshold);
    } else {
      ASSERT_EQ(shot->width_px % 80, 0);
      ASSERT_EQ(shot->height_px % 25, 0);
      // The cursor's cell, drawn hollow or filled, may differ.
      ASSERT_LE(differences, 2) << dumps[i].screen;
    }
    if (!walk[i].typed.empty()) {
      ASSERT_TRUE(server.Type(window, walk[i].typed));
    }
    if (!walk[i].pressed.empty()) {
      ASSERT_TRUE(server.Press(window, walk[i].pressed));
    }
  }
  // The last key ends the demo, and the terminal's window goes with it.
  EXPECT_GE(xterm.Wait(15), 0) << xterm.stderr_text();
}

}  // namespace
}  // namespace zeltest
