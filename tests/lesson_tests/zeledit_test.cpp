// zeledit as a lesson author meets it: in a tmux pane of 80 x 25, with an editor that
// appends a line to the lesson, through the round trip edit, run in zel, back to the
// question and quit; and its answers as a plain process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

const fs::path kBuildDir = fs::path(ZEL_BINARY).parent_path();
const fs::path kZeledit = kBuildDir / "zeledit";
constexpr std::string_view kQuestion = "Run, Edit again or Quit?";

bool TmuxInstalled() {
  return RunCommand({"sh", "-c", "command -v tmux >/dev/null 2>&1"}) == 0;
}

// An editor that appends "Edit N" (N counting its runs) to the file it is given.
void WriteAppendingEditor(const fs::path& script) {
  WriteFile(script,
            "#!/bin/sh\n"
            "count=\"$0.count\"\n"
            "n=$(( $(cat \"$count\" 2>/dev/null || echo 0) + 1 ))\n"
            "echo $n > \"$count\"\n"
            "printf 'Edit %s\\r\\n' $n >> \"$1\"\n");
  fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
}

// One tmux server of its own, with one 80 x 25 pane running a plain shell in `dir`, the
// build folder first on PATH and `editor` as EDITOR.
class TmuxPane {
 public:
  TmuxPane(const fs::path& dir, const fs::path& editor)
      : socket_("zeledit-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    std::string path =
        kBuildDir.string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string out;
    started_ = Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-c", dir.string(), "env",
                     "-u", "VISUAL", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "PS1=$ ",
                     "PATH=" + path, "EDITOR=" + editor.string(), "LC_ALL=C.UTF-8",
                     "TERM=screen", "/bin/sh"},
                    &out) == 0;
    start_error_ = out;
  }
  ~TmuxPane() { Tmux({"kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  const std::string& start_error() const { return start_error_; }

  int Tmux(std::vector<std::string> args, std::string* out = nullptr) const {
    std::vector<std::string> argv = {"env", "-u", "TMUX", "LC_ALL=C.UTF-8", "tmux",
                                     "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, out);
  }

  // Types text as it stands, key names (Enter, BSpace, C-c) as keys.
  void Type(const std::string& text) const { Tmux({"send-keys", "-t", "0", "-l", text}); }
  void Press(const std::string& key) const { Tmux({"send-keys", "-t", "0", key}); }

  std::vector<std::string> Rows() const {
    std::string out;
    Tmux({"capture-pane", "-p", "-t", "0"}, &out);
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  std::string Screen() const {
    std::string all;
    for (const std::string& row : Rows()) all += row + "\n";
    return all;
  }
  int Count(std::string_view text) const {
    std::string screen = Screen();
    int count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  bool HasRowEndingWith(const std::string& text) const {
    for (const std::string& row : Rows()) {
      if (row.ends_with(text)) return true;
    }
    return false;
  }

  // Waits until the pane shows `text` (at least `times` times), up to a generous limit
  // for a loaded machine.
  bool WaitFor(std::string_view text, int times = 1) const {
    return WaitUntil([&] { return Count(text) >= times; });
  }
  bool WaitUntil(const std::function<bool()>& done) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limit) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The exit status of the last command, as the shell saw it.
  std::string ExitStatus() const {
    Type("echo STATUS-$?");
    Press("Enter");
    std::string status;
    WaitUntil([&] {
      for (const std::string& row : Rows()) {
        if (row.starts_with("STATUS-")) status = row.substr(7);
      }
      return !status.empty();
    });
    return status;
  }

 private:
  static inline int count_ = 0;
  std::string socket_;
  bool started_ = false;
  std::string start_error_;
};

class ZeleditInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    fs::create_directory(dir_ / "bin");
    WriteAppendingEditor(dir_ / "bin" / "append-edit");
    WriteDosLines(dir_ / "LESSON.ZEL", {"Hello from the lesson"});
    pane_ = std::make_unique<TmuxPane>(dir_.path(), dir_ / "bin" / "append-edit");
    ASSERT_TRUE(pane_->started()) << pane_->start_error();
    ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  }

  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  TempDir dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(ZeleditInTmux, EditEditAgainRunInZelComeBackAndQuit) {
  pane_->Type("zeledit LESSON.ZEL");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor(kQuestion)) << pane_->Screen();
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\n");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));  // nothing is handed over before Run
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));

  pane_->Type("E");
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 2)) << pane_->Screen();
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\nEdit 2\r\n");

  // Run: zel runs the handed-over text in the terminal frontend.
  pane_->Type("r");
  ASSERT_TRUE(pane_->WaitFor("Press enter")) << pane_->Screen();
  std::vector<std::string> rows = pane_->Rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Hello from the lesson");
  EXPECT_EQ(rows[1], "Edit 1");
  EXPECT_EQ(rows[2], "Edit 2");
  EXPECT_TRUE(Exists("ZELPASS.ACE"));
  EXPECT_EQ(ReadFile(dir_ / "ZELBUFF.ACE"), ReadFile(dir_ / "LESSON.ZEL"));

  // At the end of the run zel starts zeledit again, which asks again.
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 3)) << pane_->Screen();
  EXPECT_TRUE(Exists("ZELPASS.ACE"));

  pane_->Type("q");
  ASSERT_TRUE(pane_->WaitUntil([&] { return pane_->HasRowEndingWith("] Quit"); }))
      << pane_->Screen();
  EXPECT_EQ(pane_->ExitStatus(), "0");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\nEdit 2\r\n");
}

TEST_F(ZeleditInTmux, HandOverFilesItDidNotWriteAreKeptUnlessTheUserAgrees) {
  WriteFile(dir_ / "ZELPASS.ACE", "x");
  WriteFile(dir_ / "ZELBUFF.ACE", "another lesson\r\n");
  pane_->Type("zeledit LESSON.ZEL");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("[y/N]")) << pane_->Screen();
  EXPECT_TRUE(pane_->WaitFor("here were not written by zeledit.")) << pane_->Screen();
  pane_->Type("n");
  EXPECT_EQ(pane_->ExitStatus(), "1");
  EXPECT_EQ(ReadFile(dir_ / "ZELPASS.ACE"), "x");
  EXPECT_EQ(ReadFile(dir_ / "ZELBUFF.ACE"), "another lesson\r\n");
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\n");  // not opened

  // Agreed: the lesson is edited, and running it replaces them.
  pane_->Type("clear; zeledit LESSON.ZEL");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("[y/N]")) << pane_->Screen();
  pane_->Type("y");
  ASSERT_TRUE(pane_->WaitFor(kQuestion)) << pane_->Screen();
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("Press enter")) << pane_->Screen();
  EXPECT_EQ(ReadFile(dir_ / "ZELBUFF.ACE"), "Hello from the lesson\r\nEdit 1\r\n");
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 2)) << pane_->Screen();
  pane_->Type("Q");
  EXPECT_EQ(pane_->ExitStatus(), "0");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));
}

class ZeleditProcess : public testing::Test {
 protected:
  int Run(const std::vector<std::string>& words, std::string* out) {
    std::vector<std::string> argv = {"env", "VISUAL=", "EDITOR=" + (dir_ / "append-edit").string(),
                                     kZeledit.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunCommand(argv, out, dir_.path());
  }
  TempDir dir_;
};

TEST_F(ZeleditProcess, TheEndOfInputAtTheQuestionQuits) {
  WriteAppendingEditor(dir_ / "append-edit");
  WriteDosLines(dir_ / "NEW.ZEL", {"a"});
  std::string out;
  EXPECT_EQ(Run({"NEW.ZEL"}, &out), 0) << out;
  EXPECT_NE(out.find(kQuestion), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir_ / "NEW.ZEL"), "a\r\nEdit 1\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "ZELPASS.ACE"));
  EXPECT_FALSE(fs::exists(dir_ / "ZELBUFF.ACE"));
}

TEST_F(ZeleditProcess, AnswersWithoutALessonToEdit) {
  struct Case {
    std::vector<std::string> words;
    const char* pass_file;  // ZELPASS.ACE written first, unless nullptr
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, nullptr, 0, "Usage: zeledit"},
      {{"--version"}, nullptr, 0, "zeledit (VEMOLI for Linux) 2.11"},
      {{"--fast"}, nullptr, 2, "unknown option --fast"},
      {{}, nullptr, 2, "no lesson named"},
      {{}, "x", 2, "ZELPASS.ACE here was not written by zeledit"},
      {{"A.ZEL", "B.ZEL"}, nullptr, 2, "one lesson at a time"},
      {{"."}, nullptr, 1, "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove(dir_ / "ZELPASS.ACE");
    if (c.pass_file) WriteFile(dir_ / "ZELPASS.ACE", c.pass_file);
    std::string out;
    EXPECT_EQ(Run(c.words, &out), c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    if (c.pass_file) {
      EXPECT_EQ(ReadFile(dir_ / "ZELPASS.ACE"), c.pass_file);  // left as it was
    }
  }
}

}  // namespace
}  // namespace zeltest
