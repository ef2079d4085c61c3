// zel's terminal frontend with a graphics screen, a mouse and a window that changes
// size, as a person meets it in a tmux pane: the pane's cells and colours read back with
// capture-pane -e, a click sent as the terminal sends it, the pane resized.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/png_image.h"
#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// One cell of the pane as capture-pane -e shows it.
struct PaneCell {
  std::string glyph;
  std::optional<std::array<int, 3>> fg;  // nothing: the terminal's default
  std::optional<std::array<int, 3>> bg;
};

// The cells of one row of `capture-pane -e` output: the SGR sequences tmux writes
// (24-bit colours, defaults and resets) applied to the UTF-8 characters that follow.
std::vector<PaneCell> ParseRow(const std::string& row) {
  std::vector<PaneCell> cells;
  std::optional<std::array<int, 3>> fg, bg;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      const std::size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> n;
      std::string number;
      for (char c : row.substr(i + 2, end - i - 2) + ";") {
        if (c == ';') {
          n.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += c;
        }
      }
      for (std::size_t k = 0; k < n.size(); ++k) {
        if (n[k] == 0) fg = bg = std::nullopt;
        if (n[k] == 39) fg = std::nullopt;
        if (n[k] == 49) bg = std::nullopt;
        if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() && n[k + 1] == 2) {
          (n[k] == 38 ? fg : bg) = std::array<int, 3>{n[k + 2], n[k + 3], n[k + 4]};
          k += 4;
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(row[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    cells.push_back({row.substr(i, length), fg, bg});
    i += length;
  }
  return cells;
}

constexpr std::array<int, 3> kBlack{0, 0, 0};
constexpr std::array<int, 3> kWhite{255, 255, 255};
constexpr std::array<int, 3> kBrown{170, 85, 0};  // the PC's brown, not ANSI's dark yellow

class TerminalGraphics : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
    fs::create_directory(dir_ / "bin");
    pane_ = std::make_unique<TmuxPane>(dir_.path(), dir_ / "bin", std::vector<std::string>{"COLORTERM=truecolor"});
    ASSERT_TRUE(pane_->started()) << pane_->start_error();
    ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  }

  // Starts the lesson in the pane: `settings` ("NAME=value ") before the command,
  // `options` after it.
  void StartZel(const std::vector<std::string>& lesson, const std::string& first_text,
                const std::string& settings = "", const std::string& options = "") {
    WriteDosLines(dir_ / "LESSON.ZEL", lesson);
    pane_->Type("clear; " + settings + ZEL_BINARY + " --frontend=terminal " + options + " LESSON");
    pane_->Press("Enter");
    ASSERT_TRUE(pane_->WaitFor(first_text)) << pane_->Screen();
  }

  std::vector<PaneCell> CellsOfRow(int row) const {
    std::string out;
    pane_->Tmux({"capture-pane", "-p", "-e", "-N", "-t", "0", "-S", std::to_string(row - 1), "-E",
                 std::to_string(row - 1)},
                &out);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return ParseRow(out);
  }

  TempDir dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(TerminalGraphics, AModeNineDrawingWithItsTextReadable) {
  // White lines across the EGA screen at 100 and 175, brown below the second, black
  // above.
  StartZel({".SCR 9", ".LIN (0,100)-(639,100)", ".LIN (0,175)-(639,175)", ".PAI CENTER=(10,300) COLOR=6 BOUND=15",
            "Text on the picture", ".PAU"},
           "Text on the picture");
  ASSERT_TRUE(pane_->WaitUntil([&] {
    const std::vector<PaneCell> row = CellsOfRow(20);
    return row.size() >= 10 && row[9].bg == kBrown;
  })) << pane_->Screen();

  // The text from the character grid, white on black, as characters.
  const std::vector<PaneCell> text = CellsOfRow(1);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0].glyph, "T");
  EXPECT_EQ(text[0].fg, kWhite);
  EXPECT_EQ(text[0].bg, kBlack);
  // Line 100, one pixel of the 14 of row 8, shows there in white: a symbol of a thin
  // line, or its inverse.
  const std::vector<PaneCell> line = CellsOfRow(8);
  ASSERT_GE(line.size(), 80u);
  for (int col : {0, 40, 79}) {
    EXPECT_NE(line[col].glyph, " ") << col;
    EXPECT_TRUE(line[col].fg == kWhite || line[col].bg == kWhite) << col << " " << line[col].glyph;
  }
  // Below it the brown of the fill in its PC colour; above it black.
  const std::vector<PaneCell> below = CellsOfRow(20);
  ASSERT_GE(below.size(), 80u);
  EXPECT_EQ(below[0].bg, kBrown);
  EXPECT_EQ(below[79].bg, kBrown);
  const std::vector<PaneCell> above = CellsOfRow(10);
  ASSERT_GE(above.size(), 1u);
  EXPECT_EQ(above[0].bg, kBlack);
}

// The drawing of the demo course, inside a one-pixel frame around the screen that shows
// where the picture lies in the terminal.
const std::vector<std::string> kDemoDrawing = {
    ".SCR 9",
    ".CIR CENTER=(320,120) RADIUS=80 COLOR=14",
    ".PAI CENTER=(320,120) COLOR=1 BOUND=14",
    ".DRA (*BM280,100 C12 R80 D40 L80 U40 BM300,160 C10 TA45 R30 TA0*)",
    ".LIN (20,251)-(620,251)",
    ".CIR CENTER=(500,300) RADIUS=30 COLOR=13",
    ".DRA (*BM0,0 C11 R639 D349 L639 U349*)",
};

bool Lit(const PaneCell& cell) {
  const bool ink = cell.glyph != " " && cell.fg && *cell.fg != kBlack;
  return ink || (cell.bg && *cell.bg != kBlack);
}

class TerminalSizes : public TerminalGraphics, public testing::WithParamInterface<std::array<int, 2>> {};

TEST_P(TerminalSizes, EveryLineOfTheDemosDrawingCrossesTheCellsItPasses) {
  const auto [cols, rows] = GetParam();
  // The picture as zel draws it, headless.
  WriteDosLines(dir_ / "DRAWING.ZEL", [] {
    std::vector<std::string> lines = kDemoDrawing;
    lines.push_back(".PAU");
    return lines;
  }());
  ZelRun headless = RunZel({.dir = dir_.path(), .words = {"DRAWING"}, .keys = "", .png = true});
  PngPixels png;
  std::string error;
  ASSERT_TRUE(ReadPng(headless.png, png, error)) << error;
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 350);

  ASSERT_TRUE(pane_->Resize(cols, rows));
  pane_->Type(std::string("clear; ") + ZEL_BINARY + " --frontend=terminal DRAWING");
  pane_->Press("Enter");
  // The frame's corners mark the picture's cells; the picture is whole when the frame
  // fills the terminal's rows or columns and the pane stays as it is.
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<std::vector<PaneCell>> pane;
  std::string last_screen;
  ASSERT_TRUE(pane_->WaitUntil([&] {
    pane.clear();
    std::string screen;
    for (int row = 1; row <= rows; ++row) {
      pane.push_back(CellsOfRow(row));
      for (const PaneCell& cell : pane.back()) screen += cell.glyph + (Lit(cell) ? "+" : "-");
    }
    const bool stable = screen == last_screen;
    last_screen = screen;
    top = left = bottom = right = 0;
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= static_cast<int>(pane[row - 1].size()); ++col) {
        if (!Lit(pane[row - 1][col - 1])) continue;
        if (!top) top = row;
        bottom = row;
        left = left ? std::min(left, col) : col;
        right = std::max(right, col);
      }
    }
    return stable && top && (bottom - top + 1 == rows || right - left + 1 == cols);
  })) << pane_->Screen();
  const int area_rows = bottom - top + 1;
  const int area_cols = right - left + 1;
  // As large as the terminal allows: all its rows, or all its columns.
  EXPECT_TRUE(area_rows == rows || area_cols == cols) << area_cols << " x " << area_rows;
  EXPECT_GE(area_cols, std::min(cols, 80));

  // The pause's prompt is text, kept as characters rather than drawn.
  EXPECT_NE(pane_->Screen().find("Press Enter:"), std::string::npos) << pane_->Screen();
  int drawn = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const std::uint8_t* p = &png.rgb[static_cast<std::size_t>((y * png.width + x) * 3)];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      const std::string text_row = headless.Row(y / 14 + 1);
      if (static_cast<std::size_t>(x / 8) < text_row.size() && text_row[static_cast<std::size_t>(x / 8)] != ' ') continue;
      ++drawn;
      // The cell over the pixel, or one beside it where the pixel lies on their edge.
      bool lit = false;
      for (int dy : {0, -1, 1}) {
        for (int dx : {0, -1, 1}) {
          const int row = top + std::clamp(y + dy, 0, png.height - 1) * area_rows / png.height;
          const int col = left + std::clamp(x + dx, 0, png.width - 1) * area_cols / png.width;
          const std::vector<PaneCell>& cells = pane[static_cast<std::size_t>(row - 1)];
          lit = lit || (col <= static_cast<int>(cells.size()) && Lit(cells[static_cast<std::size_t>(col - 1)]));
        }
      }
      if (!lit) {
        const int row = top + y * area_rows / png.height;
        const int col = left + x * area_cols / png.width;
        const PaneCell& cell = pane[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") in a " << cols << " x " << rows << " terminal: cell "
                      << row << ", " << col << " is \"" << cell.glyph << "\" fg " << (cell.fg ? (*cell.fg)[0] : -1)
                      << "," << (cell.fg ? (*cell.fg)[1] : -1) << " bg " << (cell.bg ? (*cell.bg)[0] : -1)
                      << ", picture at " << left << "," << top << " " << area_cols << " x " << area_rows << "\n"
                      << pane_->Screen();
        return;
      }
    }
  }
  EXPECT_GT(drawn, 2000);
  pane_->Press("Escape");
  ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizes,
                         testing::Values(std::array<int, 2>{80, 24}, std::array<int, 2>{80, 25},
                                         std::array<int, 2>{200, 60}),
                         [](const testing::TestParamInfo<std::array<int, 2>>& info) {
                           return std::to_string(info.param[0]) + "x" + std::to_string(info.param[1]);
                         });

TEST_F(TerminalGraphics, ALeftClickEndsAPauseAndARightClickDoesNot) {
  // A right click that ended the first pause would leave the left click to end the
  // second, and the key meant for the second pause would be typed into the line.
  StartZel({"@MOU", ".PAU (*Click to go on:*)", ".LOC 5,1 (*CLICKED*)", ".PAU", ".LOC 6,1",
            ".INF 1 (*Last:*)", "[(.INF 1)]", ".PAU"},
           "Click to go on:");
  // Mouse reporting is on while zel has the terminal.
  EXPECT_EQ(pane_->Show("#{mouse_sgr_flag}"), "1");
  // What the terminal sends for a press and release of the right button, then the left,
  // at row 10, column 20.
  pane_->Tmux({"send-keys", "-t", "0", "-l", "\x1b[<2;20;10M\x1b[<2;20;10m\x1b[<0;20;10M\x1b[<0;20;10m"});
  ASSERT_TRUE(pane_->WaitFor("CLICKED")) << pane_->Screen();
  pane_->Type("x");
  ASSERT_TRUE(pane_->WaitFor("Last:")) << pane_->Screen();
  pane_->Type("yz");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("]")) << pane_->Screen();
  EXPECT_EQ(pane_->Row(7), "[yz]") << pane_->Screen();
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  // And off again once zel has ended.
  EXPECT_EQ(pane_->Show("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(pane_->Show("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
}

// A resize is followed at once, while the lesson waits and while it loops without
// waiting.
class TerminalResize : public TerminalGraphics, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(TerminalResize, ASmallTerminalShowsANoticeAndTheScreenComesBackWhenItGrows) {
  StartZel(GetParam(), "First row of the lesson");
  ASSERT_TRUE(pane_->Resize(60, 20));
  ASSERT_TRUE(pane_->WaitFor("The terminal is too small: 60 \u00d7 20.")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("First row of the lesson"), 0);
  ASSERT_TRUE(pane_->Resize(80, 25));
  ASSERT_TRUE(pane_->WaitFor("First row of the lesson")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("too small"), 0);
  EXPECT_EQ(pane_->Row(1), "First row of the lesson");
  // A larger one centres the screen.
  ASSERT_TRUE(pane_->Resize(100, 35));
  ASSERT_TRUE(pane_->WaitUntil([&] { return pane_->Row(6) == std::string(10, ' ') + "First row of the lesson"; }))
      << pane_->Screen();
  EXPECT_EQ(pane_->Count("First row of the lesson"), 1) << pane_->Screen();
  // And smaller again, then the lesson still takes Esc.
  ASSERT_TRUE(pane_->Resize(79, 30));
  ASSERT_TRUE(pane_->WaitFor("The terminal is too small: 79 \u00d7 30.")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("First row of the lesson"), 0);
  pane_->Press("Escape");
  ASSERT_TRUE(pane_->WaitUntil([&] { return !pane_->alternate_on(); })) << pane_->Screen();
}

INSTANTIATE_TEST_SUITE_P(Lessons, TerminalResize,
                         testing::Values(std::vector<std::string>{"First row of the lesson", ".PAU"},
                                         std::vector<std::string>{"First row of the lesson", "@LAB:A", ".LOC 2,1",
                                                                  "@GOBACK:A"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.param[1] == ".PAU" ? "Waiting" : "Looping");
                         });

TEST_F(TerminalGraphics, EightyByTwentyFourShowsTheRowBeingWrittenWithAMarkForTheHiddenOne) {
  ASSERT_TRUE(pane_->Resize(80, 24));
  std::vector<std::string> lesson = {".CLS"};
  for (int row = 1; row <= 24; ++row) lesson.push_back("Line " + std::to_string(row));
  lesson.push_back(".PAU");
  lesson.push_back(".LOC 25,1 (*The bottom row*)");
  lesson.push_back(".PAU");
  StartZel(lesson, "Line 24");
  ASSERT_EQ(pane_->Count("too small"), 0) << pane_->Screen();
  // The pause waits on row 25: rows 2 to 25 in view, row 1 hidden, with its mark in
  // the last column.
  ASSERT_TRUE(pane_->WaitUntil([&] { return pane_->Row(24).starts_with("Press"); })) << pane_->Screen();
  EXPECT_EQ(pane_->Row(1), "Line 2" + std::string(73, ' ') + "\u25B2");
  EXPECT_EQ(pane_->Row(23), "Line 24");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("The bottom row")) << pane_->Screen();
  EXPECT_TRUE(pane_->Row(24).starts_with("The bottom row")) << pane_->Screen();
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
}

TEST_F(TerminalGraphics, ACLocaleGetsTheNearestCharactersItHas) {
  StartZel({"Box \xc9\xcd\xbb, line \xc4\xb3, block \xdb and caf\x82 here", ".PAU"}, "here", "LC_ALL=C ");
  EXPECT_EQ(pane_->Row(1), "Box +=+, line -|, block # and cafe here");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
}

TEST_F(TerminalGraphics, ATerminalThatCannotPlaceTheCursorIsRefusedWithTheAlternatives) {
  WriteDosLines(dir_ / "LESSON.ZEL", {"Never shown", ".PAU"});
  pane_->Tmux({"resize-window", "-t", "0", "-x", "250", "-y", "25"});  // the message on one line
  for (const char* term : {"dumb", "unknown-terminal-type"}) {
    pane_->Type(std::string("clear; TERM=") + term + " " + ZEL_BINARY + " --frontend=terminal LESSON; echo STATUS=$?");
    pane_->Press("Enter");
    ASSERT_TRUE(pane_->WaitFor("STATUS=")) << pane_->Screen();
    const std::string screen = pane_->Screen();
    EXPECT_NE(screen.find(std::string("TERM=") + term), std::string::npos) << screen;
    EXPECT_NE(screen.find("--frontend=window"), std::string::npos) << screen;
    EXPECT_NE(screen.find("--frontend=headless"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Never shown"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("STATUS=0"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  }
}

}  // namespace
TEST_F(TerminalGraphics, ALessonThatLoopsWithoutWaitingShowsItsTextAndEndsOnEsc) {
  // Also with speech, whose frontend stands in front of the terminal's: a stand-in
  // synthesizer that says nothing.
  fs::create_directories(dir_ / "bin");
  WriteFile(dir_ / "bin" / "espeak-ng", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir_ / "bin" / "espeak-ng", fs::perms::owner_all);
  for (const std::string options : {"", "--speak"}) {
    SCOPED_TRACE(options);
    StartZel({"Looping, press Esc", "@LAB:A", ".LOC 2,1", "@GOBACK:A"}, "Looping, press Esc",
             "PATH=" + (dir_ / "bin").string() + ":$PATH ", options);
    pane_->Press("Escape");
    ASSERT_TRUE(pane_->WaitUntil([&] { return !pane_->alternate_on(); })) << pane_->Screen();
  }
}

TEST_F(TerminalGraphics, WithoutAProgramNameTheUsageStaysReadableAfterTheScreenIsGivenBack) {
  pane_->Type(std::string("clear; ") + ZEL_BINARY + " --frontend=terminal; echo ENDED-$?");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("ENDED-0")) << pane_->Screen();
  EXPECT_FALSE(pane_->alternate_on());
  EXPECT_EQ(pane_->Count("Please renter the command with a programname."), 1) << pane_->Screen();
}

TEST_F(TerminalGraphics, WithOutputPipedAndNoInputTheControllingTerminalShowsTheLesson) {
  WriteDosLines(dir_ / "LESSON.ZEL", {"On the controlling terminal", ".PAU"});
  pane_->Type(std::string("clear; { env -u DISPLAY -u WAYLAND_DISPLAY ") + ZEL_BINARY +
              " LESSON </dev/null; echo ENDED-$?; } | cat");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("On the controlling terminal")) << pane_->Screen();
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("ENDED-0")) << pane_->Screen();
}

TEST_F(TerminalGraphics, AutoNamesAWindowItCannotOpenAndRunsInTheTerminal) {
  WriteDosLines(dir_ / "LESSON.ZEL", {"In the terminal after all", ".PAU"});
  pane_->Type(std::string("clear; DISPLAY=:4243 ") + ZEL_BINARY + " LESSON; echo ENDED-$?");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("In the terminal after all")) << pane_->Screen();
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("ENDED-0")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("zel: no window: cannot open the display"), 1) << pane_->Screen();
}

}  // namespace zeltest
