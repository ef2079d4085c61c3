#include "runner/platform/program_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/frontends/headless.h"
#include "console/key_script.h"
#include "console/keyboard.h"
#include "console/screen_dump.h"
#include "runner/platform/child_screen.h"
#include "support/zel_run.h"

namespace zel {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

void WriteProgram(const std::filesystem::path& path, const std::string& script) {
  zeltest::WriteFile(path, "#!/bin/sh\n" + script + "\n");
  ::chmod(path.c_str(), 0755);
}

// A headless console with a key script, its trace kept.
class ProgramStartTest : public ::testing::Test {
 protected:
  void Boot(std::string_view keys = "") {
    auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 9 * 3600.0);
    auto parsed = pc::ParseKeyScript(keys);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, parsed.events);
    console_ = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
    console_->SetTraceSink([this](std::string_view event) { trace_.emplace_back(event); });
  }

  pc::Console& console() { return *console_; }
  pc::TextScreen& screen() { return console_->screen(); }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::string dump = pc::DumpScreenText(*console_);
    std::size_t start = 0;
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(dump.substr(start, end - start));
    }
    return rows;
  }
  std::string Row(int row) const { return Rows().at(static_cast<std::size_t>(row - 1)); }
  bool ScreenHasRow(const std::string& text) const {
    for (const std::string& row : Rows()) {
      if (row == text) return true;
    }
    return false;
  }

  std::unique_ptr<pc::Console> console_;
  std::vector<std::string> trace_;
};

TEST_F(ProgramStartTest, OutputAppearsAtTheCursorAndTheLessonTextStays) {
  Boot();
  screen().Print("Lesson text");
  screen().NewLine();
  screen().Print("> ");
  EXPECT_EQ(RunCommandLine(console(), "echo hello"), 0);
  EXPECT_EQ(Row(1), "Lesson text");
  EXPECT_EQ(Row(2), "> hello");
  EXPECT_EQ(screen().cursor_row(), 3);
  EXPECT_EQ(screen().cursor_col(), 1);

  // The cursor stays where the program left it.
  RunCommandLine(console(), "printf abc");
  EXPECT_EQ(Row(3), "abc");
  EXPECT_EQ(screen().cursor_row(), 3);
  EXPECT_EQ(screen().cursor_col(), 4);
  EXPECT_EQ(trace_, (std::vector<std::string>{"run echo hello", "run printf abc"}));
}

TEST_F(ProgramStartTest, ThirtyLinesScrollTheLessonTextUp) {
  Boot();
  screen().Print("TOP");
  screen().NewLine();
  RunCommandLine(console(), "i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done");
  // 1 lesson row, 30 lines and the cursor's row: 7 rows scrolled off the top.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(Row(row), "line" + std::to_string(row + 6));
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(screen().cursor_row(), 25);
}

TEST_F(ProgramStartTest, TheTerminalHasTheConsolesSize) {
  Boot();
  RunCommandLine(console(), "stty size; echo $TERM");
  EXPECT_EQ(Row(1), "25 80");
  EXPECT_EQ(Row(2), "xterm-256color");
  screen().SetWidth(40);
  RunCommandLine(console(), "stty size; printf '%050d' 0");
  EXPECT_EQ(Row(1), "25 40");
  EXPECT_EQ(Row(2), std::string(40, '0'));
  EXPECT_EQ(Row(3), std::string(10, '0'));
}

TEST_F(ProgramStartTest, TheLineIsTracedAndRunInUtf8) {
  Boot();
  // Code page 437: 0x82 is "é", 0x9C is "£".
  RunCommandLine(console(), "echo caf\x82 \x9C");
  EXPECT_EQ(trace_, std::vector<std::string>{"run echo café £"});
  EXPECT_EQ(screen().cell(1, 4).ch, 0x82);
  EXPECT_EQ(screen().cell(1, 6).ch, 0x9C);
}

TEST_F(ProgramStartTest, ExitStatusesOfTheProgram) {
  Boot();
  EXPECT_EQ(RunCommandLine(console(), "exit 3"), 3);
  EXPECT_EQ(RunCommandLine(console(), "kill -9 $$"), 128 + 9);
  // A word that names no program is left for the shell, which reports it.
  EXPECT_EQ(RunCommandLine(console(), "NO_SUCH_PROGRAM_ANYWHERE"), 127);
  EXPECT_NE(pc::DumpScreenText(console()).find("NO_SUCH_PROGRAM_ANYWHERE"), std::string::npos);
}

TEST_F(ProgramStartTest, TheRunnerGoesOnWhenTheProgramEndsNotItsBackgroundChildren) {
  Boot();
  RunCommandLine(console(), "(sleep 3; echo late) & echo early");
  EXPECT_TRUE(ScreenHasRow("early"));
  EXPECT_FALSE(ScreenHasRow("late"));
  // A program that lets go of its terminal is waited for until it ends: what it does
  // after that is done when the runner goes on, and its status is the program's.
  zeltest::TempDir dir;
  const std::string done = (dir / "done").string();
  EXPECT_EQ(RunCommandLine(console(), "echo before; exec >/dev/null 2>&1 </dev/null; "
                                      ": > '" + done + "'; exit 4"),
            4);
  EXPECT_TRUE(ScreenHasRow("before"));
  EXPECT_TRUE(std::filesystem::exists(done));
}

TEST_F(ProgramStartTest, ColoursDefaultToTheLessonsAndMapToThePcColours) {
  Boot();
  screen().SetColors(14, 1);  // yellow on blue
  RunCommandLine(console(),
                 "printf 'a\\033[31mb\\033[1;34mc\\033[0;7md\\033[0;44;32me\\033[38;5;231mf'");
  struct Case {
    int col;
    char ch;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {1, 'a', 0x1E},  // the lesson's colours
      {2, 'b', 0x14},  // red on the lesson's blue
      {3, 'c', 0x19},  // bold blue: light blue
      {4, 'd', 0x61},  // reversed: blue on brown, a background has no bright colours
      {5, 'e', 0x12},  // green on blue
      {6, 'f', 0x1F},  // white from the 256-colour cube: bright white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(screen().cell(1, c.col).ch, c.ch);
    EXPECT_EQ(screen().cell(1, c.col).attr, c.attr);
  }
  EXPECT_EQ(screen().foreground(), 14);  // the lesson's colours are not changed
}

TEST_F(ProgramStartTest, AProgramOnTheOtherScreenGivesTheLessonScreenBack) {
  Boot();
  screen().Print("Lesson text");
  screen().NewLine();
  screen().SetCursorVisible(false);
  RunCommandLine(console(),
                 "printf '\\033[?1049h\\033[2J\\033[HFULL SCREEN\\033[?25l\\033[?1049l'");
  EXPECT_EQ(Row(1), "Lesson text");
  EXPECT_FALSE(ScreenHasRow("FULL SCREEN"));
  EXPECT_FALSE(screen().cursor_visible());
}

TEST_F(ProgramStartTest, ProgramNamesAreFoundWithoutRegardToLetterCase) {
  zeltest::TempDir bin;
  WriteProgram(bin / "hello_prog", "echo found-it");
  WriteProgram(bin / "Tool", "echo upper");
  WriteProgram(bin / "tool", "echo lower");
  WriteProgram(bin / "TOOLS", "echo tools");
  zeltest::WriteFile(bin / "notes", "not a program\n");
  std::filesystem::create_directory(bin / "folder");
  ::chmod((bin / "folder").c_str(), 0755);
  zeltest::TempDir here;
  ScopedCurrentDir in_here(here.path());
  ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));

  const std::string dir = bin.path().string() + "/";
  struct Case {
    const char* name;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"HELLO_PROG", dir + "hello_prog"},
      {"tool", dir + "tool"},  // the exact name first
      {"TOOL", dir + "Tool"},  // then the first in name order
      {"tools", dir + "TOOLS"},
      {"NOTES", std::nullopt},   // not executable
      {"FOLDER", std::nullopt},  // not a file
      {"", std::nullopt},
      {"no_such_program_anywhere", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindProgram(c.name), c.found);
  }

  // The current folder comes before PATH; a name with a "/" is a path as it stands.
  WriteProgram(here / "HELLO_PROG", "echo local");
  EXPECT_EQ(FindProgram("hello_prog"), "./HELLO_PROG");
  EXPECT_EQ(FindProgram(dir + "tool"), dir + "tool");
  EXPECT_EQ(FindProgram(dir + "TOOL"), std::nullopt);

  Boot();
  RunCommandLine(console(), "TOOL");
  RunCommandLine(console(), "Hello_Prog; Tools");
  EXPECT_EQ(Row(1), "upper");
  EXPECT_EQ(Row(2), "local");
  // Only the first word is looked up: the shell knows no Tools.
  EXPECT_NE(Row(3).find("Tools: not found"), std::string::npos) << Row(3);
}

class InteractiveShellTest : public ProgramStartTest,
                             public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (::access(GetParam(), X_OK) != 0) GTEST_SKIP() << GetParam() << " is not installed";
  }
  zeltest::TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv shell_env_{"SHELL", GetParam()};
};

TEST_P(InteractiveShellTest, ScriptKeysGoToTheShellUntilItIsLeft) {
  Boot("echo hi{ENTER}exit{ENTER}");
  screen().Print("Lesson text");
  screen().NewLine();
  RunInteractiveShell(console());
  EXPECT_EQ(Row(1), "Lesson text");
  // The keys are typed ahead, so the terminal echoes them before the shell's prompt.
  bool output_shown = false;
  for (const std::string& row : Rows()) {
    output_shown |= row != "echo hi" && row.size() >= 2 && row.substr(row.size() - 2) == "hi";
  }
  EXPECT_TRUE(output_shown) << pc::DumpScreenText(console());
  EXPECT_EQ(trace_, std::vector<std::string>{"shell"});
}

TEST_P(InteractiveShellTest, AShellWithoutScriptKeysEndsAtTheEndOfInput) {
  // With no keys, and with an unfinished line, which is dropped.
  for (const char* keys : {"", "echo never"}) {
    SCOPED_TRACE(keys);
    Boot(keys);
    RunInteractiveShell(console());
    EXPECT_FALSE(ScreenHasRow("never")) << pc::DumpScreenText(console());
  }
  // A program that reads its terminal again after an end of input gets another.
  Boot("first{ENTER}");
  RunCommandLine(console(), "cat; echo second-read; cat; echo done");
  EXPECT_TRUE(ScreenHasRow("done")) << pc::DumpScreenText(console());
}

INSTANTIATE_TEST_SUITE_P(Shells, InteractiveShellTest, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const auto& info) {
                           return std::string(std::filesystem::path(info.param).filename());
                         });

TEST(ChildScreenKeys, PcKeysBecomeTheBytesATerminalSends) {
  pc::TextScreen screen;
  ChildScreen child(screen);
  child.TakeInput();
  struct Case {
    std::string key;
    std::string bytes;
  };
  const Case cases[] = {
      {"a", "a"},
      {pc::OrdinaryKey(pc::keys::kEnter), "\r"},
      {pc::OrdinaryKey(pc::keys::kBackspace), "\x7f"},
      {pc::OrdinaryKey(pc::keys::kTab), "\t"},
      {pc::OrdinaryKey(pc::keys::kEsc), "\x1b"},
      {pc::OrdinaryKey(3), "\x03"},         // Ctrl+C
      {pc::OrdinaryKey(0x82), "\xC3\xA9"},  // é in UTF-8
      {pc::ExtendedKey(pc::keys::kUp), "\x1b[A"},
      {pc::ExtendedKey(pc::keys::kLeft), "\x1b[D"},
      {pc::ExtendedKey(pc::keys::kHome), "\x1b[H"},
      {pc::ExtendedKey(pc::keys::kEnd), "\x1b[F"},
      {pc::ExtendedKey(pc::keys::kPgUp), "\x1b[5~"},
      {pc::ExtendedKey(pc::keys::kPgDn), "\x1b[6~"},
      {pc::ExtendedKey(pc::keys::kIns), "\x1b[2~"},
      {pc::ExtendedKey(pc::keys::kDel), "\x1b[3~"},
      {pc::ExtendedKey(pc::keys::kF1), "\x1bOP"},
      {pc::ExtendedKey(pc::keys::kF1 + 4), "\x1b[15~"},  // F5
      {pc::ExtendedKey(pc::keys::kF1 + 9), "\x1b[21~"},  // F10
      {pc::ExtendedKey(*pc::AltScanCode('X')), "\x1bx"},
      {pc::ExtendedKey(200), ""},  // no such key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    child.SendKey(c.key);
    EXPECT_EQ(child.TakeInput(), c.bytes);
  }
  // A program that asks for application cursor keys gets them.
  child.Feed("\x1b[?1h");
  child.SendKey(pc::ExtendedKey(pc::keys::kUp));
  EXPECT_EQ(child.TakeInput(), "\x1bOA");
}

TEST(ChildScreenText, CharactersOutsideTheCodePageShowAsQuestionMarks) {
  pc::TextScreen screen;
  screen.Print("ab");
  ChildScreen child(screen);
  child.Feed(
      "\xE2\x94\x80|\xE6\x97\xA5|\xF0\x9F\x98\x80|");  // a box line, a CJK character, an emoji
  std::string row;
  for (int col = 1; col <= 10; ++col) row += static_cast<char>(screen.cell(1, col).ch);
  EXPECT_EQ(row, "ab\xC4|? |? |");  // a wide character's second cell stays blank
  // The terminal answers a cursor position query with the position it took over.
  child.Feed("\x1b[6n");
  EXPECT_EQ(child.TakeInput(), "\x1b[1;11R");
}

TEST(HeadlessProgramWait, ScriptKeysGoAtOnceAndRunningOutIsReported) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 0.0);
  auto frontend = std::make_unique<pc::HeadlessFrontend>(
      *clock, pc::ParseKeyScript("ab{WAIT 5}{CLICK}c").events);
  pc::Console console(std::move(clock), std::move(frontend));
  const double start_s = console.clock().now_s();

  pc::WaitRequest request{.what = "program", .watch = pc::Watch::Keys, .fd = pipe_fds[0]};
  EXPECT_EQ(console.Wait(request), pc::WaitResult::KeyReady);
  std::string typed;
  while (auto key = console.ReadKey()) typed += *key;
  EXPECT_EQ(typed, "abc");
  EXPECT_EQ(console.clock().now_s(), start_s);  // pauses mean nothing to a program

  try {
    console.Wait(request);
    ADD_FAILURE() << "no InputExhausted";
  } catch (const pc::InputExhausted& e) {
    EXPECT_EQ(e.what_waited(), "program");
  }
  ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
  EXPECT_EQ(console.Wait({.what = "", .watch = pc::Watch::Nothing, .fd = pipe_fds[0]}),
            pc::WaitResult::FdReady);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ExecInPlace, StartsTheProgramInPlaceOrReportsWhyNot) {
  EXPECT_EQ(ExecInPlace("no_such_program_anywhere", {}), ENOENT);
  zeltest::TempDir dir;
  zeltest::WriteFile(dir / "bad_program",
                     "\x7f"
                     "ELF garbage");
  ::chmod((dir / "bad_program").c_str(), 0755);
  EXPECT_EQ(ExecInPlace((dir / "bad_program").string(), {}), ENOEXEC);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ExecInPlace("SH", {"-c", "exit 7"});
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace zel
