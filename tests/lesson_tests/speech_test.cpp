// --speak: the lines a lesson shows said through espeak-ng, here a stand-in on PATH
// that notes each line it is given in the run's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// Notes the line (the word after "--") and, for "Long line", keeps talking until it is
// silenced.
constexpr const char* kStandIn =
    "#!/bin/sh\n"
    "[ \"$1\" = \"--\" ] || exit 2\n"
    "printf '%s\\n' \"$2\" >> SAID.TXT\n"
    "[ \"$2\" = \"Long line\" ] && exec sleep 1000\n"
    "exit 0\n";

class Speech : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "bin");
    WriteFile(dir_ / "bin" / "espeak-ng", kStandIn);
    fs::permissions(dir_ / "bin" / "espeak-ng", fs::perms::owner_all, fs::perm_options::add);
  }
  ZelRun Run(const std::string& keys, std::vector<std::string> options = {"--speak"},
             std::vector<std::string> words = {"LESSON"}) {
    return RunZel({.dir = dir_.path(), .words = std::move(words), .keys = keys,
                   .options = std::move(options), .path_prepend = {dir_ / "bin"}, .timeout_s = 20});
  }
  std::string Said() { return fs::exists(dir_ / "SAID.TXT") ? ReadFile(dir_ / "SAID.TXT") : ""; }
  TempDir dir_;
};

TEST_F(Speech, SaysEachNewLineAndPrompt) {
  WriteDosLines(dir_ / "LESSON.ZEL", {"Hello there.", "-v is said, not obeyed", "@BEG", "Your name?",
                                      "@READ (*Name: *)", "@RIGHT (*x*)", "@END", ".PAU"});
  ZelRun run = Run("x{ENTER}");
  EXPECT_EQ(run.status, 3) << run.stderr_text;
  EXPECT_EQ(Said(), "Hello there.\n-v is said, not obeyed\nYour name?\nName:\nx\nPress Enter:\n");
}

TEST_F(Speech, IsOffByDefault) {
  WriteDosLines(dir_ / "LESSON.ZEL", {"Hello there.", ".PAU"});
  Run("", {});
  EXPECT_EQ(Said(), "");
}

TEST_F(Speech, TheNextScreenAndEscSilenceIt) {
  // The stand-in talks on about "Long line" until it is stopped; without the stop the
  // run would wait for it at its end. The lesson goes on once the stand-in has begun.
  WriteFile(dir_ / "bin" / "waitsaid",
            "#!/bin/sh\ni=0\nuntil grep -q Long SAID.TXT 2>/dev/null || [ $i -ge 200 ]; do\n"
            "  sleep 0.05; i=$((i+1))\ndone\n");
  fs::permissions(dir_ / "bin" / "waitsaid", fs::perms::owner_all, fs::perm_options::add);
  struct Case {
    std::vector<std::string> then;  // the lesson after the long line
    std::string keys;
    std::string said;
  };
  const Case cases[] = {
      {{".CLS", "Next screen.", ".PAU"}, "{ENTER}", "Long line\nNext screen.\nPress Enter:\n"},
      {{".PAU (*Esc leaves*)", "Not said."}, "{ESC}", "Long line\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove(dir_ / "SAID.TXT");
    std::vector<std::string> lesson = {"Long line", "@SHE (*waitsaid*)"};
    lesson.insert(lesson.end(), c.then.begin(), c.then.end());
    WriteDosLines(dir_ / "LESSON.ZEL", lesson);
    ZelRun run = Run(c.keys);
    EXPECT_NE(run.status, -1) << "the run did not end";
    EXPECT_EQ(Said(), c.said);
  }
}

TEST_F(Speech, SaysTheDemoCoursesFirstScreen) {
  for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_DIR) / "examples" / "demo")) {
    fs::copy(entry.path(), dir_ / entry.path().filename().string());
  }
  ZelRun run = Run("", {"--speak"}, {"DEMO"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(Said(),
            "Welcome to VEMOLI for Linux.\n"
            "A lesson is a plain text script. Lines like this one are shown to the\n"
            "student; lines that begin with @ or . are commands. A line ending in an\n"
            "ampersand joins the next line of the script: this one is two.\n"
            "Press Esc at a pause, where the lesson waits for a key, to leave the lesson.\n"
            "F10 at a pause jumps to the end of the demo: a function key that the lesson\n"
            "defined with a .FUN line.\n"
            "Press Enter:\n");
}

TEST_F(Speech, WithoutTheSynthesizerTheLessonGoesOnWithANotice) {
  fs::remove(dir_ / "bin" / "espeak-ng");
  WriteDosLines(dir_ / "LESSON.ZEL", {"Hello there.", ".PAU"});
  // A PATH with nothing on it, whatever this machine has installed.
  std::string out;
  const int status = RunCommand({"/usr/bin/env", "PATH=" + (dir_ / "bin").string(), ZEL_BINARY,
                                 "--speak", "--keys={ENTER}", "LESSON"},
                                &out, dir_.path());
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("zel: --speak: espeak-ng is not installed; going on without speech"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace zeltest
