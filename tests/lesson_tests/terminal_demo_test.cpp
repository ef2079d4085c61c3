// The demo course of examples/demo walked through on the terminal frontend in tmux
// panes of the usual sizes: every screen it shows must be legible, its characteristic
// text read back from the pane as text, before the student's keys go in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// One screen of the walk: the texts it shows together, then what the student types
// and the key pressed after it.
struct DemoScreen {
  std::vector<std::string> shown;
  std::string typed;
  std::string key = "Enter";
  double limit_s = 15;  // how long it may take to come, on a loaded machine
};

// With --seed=1 the question bank asks for the leap year's days and the word VEMOLI.
const std::vector<DemoScreen> kDemoWalk = {
    {{"Welcome to VEMOLI for Linux.", "F10 at a pause jumps", "Press Enter:"}},
    // The pause comes once the walking figure has walked and slid back, some 8 seconds
    // of frames that a slow build draws later.
    {{"On a graphics screen a lesson draws circles", "a slide back.", "Press Enter:"}, "", "Enter", 60},
    {{"Line  5: the viewer keeps its place"}, "", "NPage"},
    {{"Line 30: the viewer keeps its place"}, "", "Escape"},
    {{"A PCX picture, shown by the picture program ZELPCX", "Press Enter:"}},
    {{"How many days has a leap year?"}, "366"},
    {{"Right: 366.", "Type the word VEMOLI."}, "VEMOLI"},
    {{"Type the word VEMOLI.", "Well typed.", "Press Enter:"}},
    {{"1. What is the capital of France?  (the answer only has to contain it)\nAnswer:"}, "Paris"},
    {{"2. Type the word LINUX exactly, letter case not mattering.\nAnswer:"}, "linux"},
    {{"3. Name a number from 1 to 10.\nAnswer:"}, "5"},
    {{"4. Name the three primary colours of light, in any order, with commas.\nAnswer:"}, "red,green,blue"},
    {{"5. Spell the name of the composer of the Moonlight Sonata as it sounds.\nAnswer:"}, "Beethoven"},
    // Copied key by key, the answer is taken without Enter.
    {{"6. Copy this sentence key by key: Practice makes perfect.\nAnswer:"}, "Practice makes perfect.", ""},
    {{"Answer: Practice makes perfect.", "Well typed.", "Press Enter:"}},
    {{"Your percentage score is  100 %", "Press Enter:"}},
    {{"A box frames the lines that follow it,", "E  end the demo", "Enter Choice:"}, "", "E"},
    {{"That is the end of the demo.", "Press any key to leave."}},
};

// The panes walk side by side, a screen at a time, so that the animation's real time
// passes once for all of them.
TEST(TerminalDemo, EveryScreenOfTheDemoIsLegibleInPanesOfTheUsualSizes) {
  ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
  const std::vector<std::array<int, 2>> sizes = {{80, 24}, {80, 25}, {200, 60}};
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<TmuxPane>> panes;
  for (const auto& [cols, rows] : sizes) {
    dirs.push_back(std::make_unique<TempDir>());
    const TempDir& dir = *dirs.back();
    fs::copy(fs::path(ZEL_SOURCE_DIR) / "examples" / "demo", dir.path());
    fs::create_directory(dir / "bin");
    panes.push_back(std::make_unique<TmuxPane>(dir.path(), dir / "bin", std::vector<std::string>{"COLORTERM=truecolor"}));
    TmuxPane& pane = *panes.back();
    ASSERT_TRUE(pane.started()) << pane.start_error();
    ASSERT_TRUE(pane.WaitFor("$")) << pane.Screen();
    ASSERT_TRUE(pane.Resize(cols, rows));
    pane.Type(std::string("clear; ") + ZEL_BINARY + " --frontend=terminal --seed=1 DEMO; echo ZEL-ENDED-$?");
    pane.Press("Enter");
  }
  for (const DemoScreen& screen : kDemoWalk) {
    for (std::size_t i = 0; i < panes.size(); ++i) {
      const TmuxPane& pane = *panes[i];
      SCOPED_TRACE(std::to_string(sizes[i][0]) + " x " + std::to_string(sizes[i][1]));
      ASSERT_TRUE(pane.WaitUntil([&] {
        // The rows from their first character: a larger terminal centres them.
        std::string shown;
        for (const std::string& row : pane.Rows()) shown += row.substr(std::min(row.find_first_not_of(' '), row.size())) + "\n";
        for (const std::string& text : screen.shown) {
          if (shown.find(text) == std::string::npos) return false;
        }
        return true;
      }, screen.limit_s)) << "waiting for \"" << screen.shown.front() << "\":\n" << pane.Screen();
      EXPECT_EQ(pane.Count("too small"), 0);
      if (!screen.typed.empty()) pane.Type(screen.typed);
      if (!screen.key.empty()) pane.Press(screen.key);
    }
  }
  // A slow build may take a while to end.
  for (const std::unique_ptr<TmuxPane>& pane : panes) {
    std::string ended;
    ASSERT_TRUE(pane->WaitUntil([&] {
      for (const std::string& row : pane->Rows()) {
        if (row.starts_with("ZEL-ENDED-")) ended = row;
      }
      return !ended.empty();
    }, 60)) << pane->Screen();
    EXPECT_EQ(ended, "ZEL-ENDED-0");
    EXPECT_FALSE(pane->alternate_on());
  }
}

}  // namespace
}  // namespace zeltest
