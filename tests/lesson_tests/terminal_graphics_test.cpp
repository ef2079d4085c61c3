// zel's terminal frontend with a graphics screen, a mouse and a window that changes
// size, as a person meets it in a tmux pane: the pane's cells and colours read back with
// capture-pane -e, a click sent as the terminal sends it, the pane resized.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    fs::create_directory(dir_ / "bin");
    pane_ = std::make_unique<TmuxPane>(dir_.path(), dir_ / "bin", std::vector<std::string>{"COLORTERM=truecolor"});
    ASSERT_TRUE(pane_->started()) << pane_->start_error();
    ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  }

  void StartZel(const std::vector<std::string>& lesson, const std::string& first_text,
                const std::string& before = "", const std::string& options = "") {
    WriteDosLines(dir_ / "LESSON.ZEL", lesson);
    pane_->Type("clear; " + before + ZEL_BINARY + " --frontend=terminal " + options + " LESSON");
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

TEST_F(TerminalGraphics, AModeNineDrawingInHalfBlocksWithItsTextReadable) {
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
  // Line 100, one pixel of the seven of the upper half of row 8, shows there: upper
  // half blocks, white over black.
  const std::vector<PaneCell> line = CellsOfRow(8);
  ASSERT_GE(line.size(), 80u);
  for (int col : {0, 40, 79}) {
    EXPECT_EQ(line[col].glyph, "\u2580") << col;
    EXPECT_EQ(line[col].fg, kWhite) << col;
    EXPECT_EQ(line[col].bg, kBlack) << col;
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

TEST_F(TerminalGraphics, ASmallTerminalShowsANoticeAndTheScreenComesBackWhenItGrows) {
  StartZel({"First row of the lesson", ".PAU"}, "First row of the lesson");
  pane_->Tmux({"resize-window", "-t", "0", "-x", "60", "-y", "20"});
  ASSERT_TRUE(pane_->WaitFor("The terminal is too small: 60 \u00d7 20.")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("First row of the lesson"), 0);
  pane_->Tmux({"resize-window", "-t", "0", "-x", "80", "-y", "25"});
  ASSERT_TRUE(pane_->WaitFor("First row of the lesson")) << pane_->Screen();
  EXPECT_EQ(pane_->Count("too small"), 0);
  EXPECT_EQ(pane_->Row(1), "First row of the lesson");
  // A larger one centres the screen.
  pane_->Tmux({"resize-window", "-t", "0", "-x", "100", "-y", "35"});
  ASSERT_TRUE(pane_->WaitUntil([&] { return pane_->Row(6) == std::string(10, ' ') + "First row of the lesson"; }))
      << pane_->Screen();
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
