// zel on the terminal frontend as a person meets it: in a tmux pane of 80 x 25, typed
// at with send-keys and read back with capture-pane. Checks what the pane shows and that
// the terminal is back in its normal mode whenever zel lets it go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// Prints the terminal's line-discipline flags that raw mode turns off, e.g.
// "isig icanon echo" in the normal mode.
constexpr const char* kShowModes =
    "stty -a | tr -s ' ;' '\\n\\n' | grep -x -e '-\\?isig' -e '-\\?icanon' -e '-\\?echo' | "
    "paste -s -d ' '";

class TerminalFrontend : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
    // Editor mode: the lesson editor's hand-over files, and an editor that reports how
    // it found the terminal, in the current folder, where zel looks first.
    WriteFile(dir_ / "ZELPASS.ACE", "x");
    WriteDosLines(dir_ / "ZELBUFF.ACE", {"First line of the lesson", "Box \xc9\xcd\xbb and caf\x82"});
    fs::create_directory(dir_ / "bin");
    WriteFile(dir_ / "zeledit",
              std::string("#!/bin/sh\necho EDITOR-STARTED\necho \"MODES: $(") + kShowModes +
                  ")\"\n");
    fs::permissions(dir_ / "zeledit", fs::perms::owner_all, fs::perm_options::add);
    pane_ = std::make_unique<TmuxPane>(dir_.path(), dir_ / "bin");
    ASSERT_TRUE(pane_->started()) << pane_->start_error();
    ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  }

  // Starts zel in the pane's shell.
  void StartZel() {
    pane_->Type(std::string("clear; ") + ZEL_BINARY + " --frontend=terminal");
    pane_->Press("Enter");
    ASSERT_TRUE(pane_->WaitFor("Press enter")) << pane_->Screen();
  }

  // The exit status of zel (or of the program in its place), as the shell saw it.
  std::string ExitStatus() {
    pane_->Type("echo ZEL-ENDED-$?");
    pane_->Press("Enter");
    EXPECT_TRUE(pane_->WaitUntil([&] {
      for (const std::string& row : pane_->Rows()) {
        if (row.starts_with("ZEL-ENDED-")) return true;
      }
      return false;
    })) << pane_->Screen();
    for (const std::string& row : pane_->Rows()) {
      if (row.starts_with("ZEL-ENDED-")) return row.substr(10);
    }
    return "";
  }

  // The modes as the pane's shell sees them after zel.
  std::string ShellModes() {
    pane_->Type(std::string("echo \"SHELL-MODES: $(") + kShowModes + ")\"");
    pane_->Press("Enter");
    EXPECT_TRUE(pane_->WaitFor("SHELL-MODES: i")) << pane_->Screen();
    for (const std::string& row : pane_->Rows()) {
      if (row.starts_with("SHELL-MODES: ")) return row.substr(13);
    }
    return "";
  }

  TempDir dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(TerminalFrontend, ShowsTheLessonTakesATypedLineAndRestoresTheTerminalForTheEditor) {
  StartZel();
  EXPECT_TRUE(pane_->alternate_on());
  EXPECT_EQ(pane_->Row(1), "First line of the lesson");
  EXPECT_EQ(pane_->Row(2), "Box ╔═╗ and café");  // code page 437 shown with its glyphs

  // Typing, with a mistake taken back by Backspace, and a character typed as UTF-8.
  pane_->Type("abX");
  pane_->Press("BSpace");
  pane_->Type("cé");
  ASSERT_TRUE(pane_->WaitFor("abcé")) << pane_->Screen();
  std::string prompt_row;
  for (const std::string& row : pane_->Rows()) {
    if (row.find("Press enter") != std::string::npos) prompt_row = row;
  }
  EXPECT_TRUE(prompt_row.ends_with("abcé")) << prompt_row;
  EXPECT_EQ(pane_->Show("#{cursor_flag}"), "1");  // the cursor shows where typing goes

  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("MODES:")) << pane_->Screen();
  // zel gave the terminal back before the editor took its place.
  EXPECT_NE(pane_->Screen().find("EDITOR-STARTED\nMODES: isig icanon echo\n"), std::string::npos)
      << pane_->Screen();
  EXPECT_FALSE(pane_->alternate_on());
  EXPECT_EQ(pane_->Show("#{cursor_flag}"), "1");
  EXPECT_EQ(ExitStatus(), "0");
  EXPECT_EQ(ShellModes(), "isig icanon echo");
}

TEST_F(TerminalFrontend, CtrlCEndsZelAndLeavesTheTerminalInItsNormalMode) {
  StartZel();
  pane_->Type("ab");
  ASSERT_TRUE(pane_->WaitFor("ab")) << pane_->Screen();
  pane_->Press("C-c");
  ASSERT_TRUE(pane_->WaitUntil([&] { return !pane_->alternate_on(); })) << pane_->Screen();
  EXPECT_EQ(ExitStatus(), "130");  // ended by SIGINT, as the shell expects
  EXPECT_EQ(pane_->Show("#{cursor_flag}"), "1");
  EXPECT_EQ(ShellModes(), "isig icanon echo");
}

}  // namespace
}  // namespace zeltest

namespace zeltest {
namespace {

// A lesson whose "@SHE" line starts an interactive shell: the student types a command
// and "exit", and the lesson goes on where it stopped.
TEST(TerminalShell, TheStudentTypesExitAndTheLessonGoesOn) {
  ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
  TempDir dir;
  WriteDosLines(dir / "LESSON.ZEL", {"Before the shell", "@SHE", "Back in the lesson", ".PAU"});
  fs::create_directory(dir / "bin");
  TmuxPane pane(dir.path(), dir / "bin");
  ASSERT_TRUE(pane.started()) << pane.start_error();
  ASSERT_TRUE(pane.WaitFor("$")) << pane.Screen();
  pane.Type(std::string("clear; SHELL=/bin/sh ") + ZEL_BINARY + " --frontend=terminal LESSON");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Before the shell")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Before the shell\n$")) << pane.Screen();  // the shell prompt
  pane.Type("echo typed-in-the-shell");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("typed-in-the-shell\n")) << pane.Screen();
  pane.Type("exit");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("Back in the lesson")) << pane.Screen();
  EXPECT_EQ(pane.Row(1), "Before the shell");  // the shell wrote below the lesson's text
  ASSERT_TRUE(pane.WaitFor("Press Enter:")) << pane.Screen();
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitUntil([&] { return !pane.alternate_on(); })) << pane.Screen();
}

}  // namespace
}  // namespace zeltest
