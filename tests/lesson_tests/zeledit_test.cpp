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

#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// The folder comes from ZEL_BINARY, so zeledit has to be built beside that binary. The tmux
// fixture passes the same folder to its pane.
const fs::path kBuildDir = fs::path(ZEL_BINARY).parent_path();
const fs::path kZeledit = kBuildDir / "zeledit";
constexpr std::string_view kQuestion = "Run, Edit again or Quit?";

// An editor that appends "Edit N" (N counting its runs) to the file it is given.
void WriteAppendingEditor(const fs::path& script) {
  // The count lives in a file beside the script, because each run is a new process. A missing file
  // counts as 0, so the first run appends "Edit 1" and the next "Edit 2". The doubled backslashes
  // leave \r\n for printf to turn into a DOS line end.
  WriteFile(script,
            "#!/bin/sh\n"
            "count=\"$0.count\"\n"
            "n=$(( $(cat \"$count\" 2>/dev/null || echo 0) + 1 ))\n"
            "echo $n > \"$count\"\n"
            "printf 'Edit %s\\r\\n' $n >> \"$1\"\n");
  // The permissions are added to those the file already has. Without the execute bit the script
  // could not be started as a command.
  fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
}

// Gives each test its own folder with a one-line lesson, the appending editor and a shell waiting
// in a tmux pane.
class ZeleditInTmux : public testing::Test {
 protected:
  // Uses ASSERT throughout: a fatal failure here makes gtest skip the test body, so the tests can
  // use pane_ without checking it.
  void SetUp() override {
    ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
    fs::create_directory(dir_ / "bin");
    WriteAppendingEditor(dir_ / "bin" / "append-edit");
    WriteDosLines(dir_ / "LESSON.ZEL", {"Hello from the lesson"});
    // Unsetting VISUAL leaves EDITOR to name the editor. The display variables go too, since the
    // tests look for the lesson's run in the pane itself.
    pane_ = std::make_unique<TmuxPane>(
        dir_.path(), kBuildDir,
        std::vector<std::string>{"-u", "VISUAL", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                 "EDITOR=" + (dir_ / "bin" / "append-edit").string()});
    ASSERT_TRUE(pane_->started()) << pane_->start_error();
    // Waits for the shell prompt, so that the first typed command does not arrive before the shell
    // is ready.
    ASSERT_TRUE(pane_->WaitFor("$")) << pane_->Screen();
  }

  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  // Declared before pane_, so it is destroyed after it: the pane is gone before its working folder
  // is.
  TempDir dir_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(ZeleditInTmux, EditEditAgainRunInZelComeBackAndQuit) {
  pane_->Type("zeledit LESSON.ZEL");
  pane_->Press("Enter");
  // The question follows the edit, so once it shows the lesson file can be read without racing the
  // editor.
  ASSERT_TRUE(pane_->WaitFor(kQuestion)) << pane_->Screen();
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\n");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));  // nothing is handed over before Run
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));

  pane_->Type("E");
  // The first question is still on the screen. Waiting for a single one would succeed at once and
  // read the lesson before the second edit was done.
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 2)) << pane_->Screen();
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\nEdit 2\r\n");

  // Run: zel runs the handed-over text in the terminal frontend.
  pane_->Type("r");
  ASSERT_TRUE(pane_->WaitFor("Press enter")) << pane_->Screen();
  std::vector<std::string> rows = pane_->Rows();
  // Stops the test before the three row lookups below could index past the end.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Hello from the lesson");
  EXPECT_EQ(rows[1], "Edit 1");
  EXPECT_EQ(rows[2], "Edit 2");
  EXPECT_TRUE(Exists("ZELPASS.ACE"));
  // Compares whole files, so the handed-over text must match the lesson down to its line ends.
  EXPECT_EQ(ReadFile(dir_ / "ZELBUFF.ACE"), ReadFile(dir_ / "LESSON.ZEL"));

  // At the end of the run zel starts zeledit again, which asks again.
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 3)) << pane_->Screen();
  // Coming back from a run does not clear the hand-over file; it has to stay until the user quits,
  // as checked below.
  EXPECT_TRUE(Exists("ZELPASS.ACE"));

  pane_->Type("q");
  // Waits for the echoed answer before asking for the exit status, so that the status belongs to a
  // zeledit that has taken the key.
  ASSERT_TRUE(pane_->WaitUntil([&] { return pane_->HasRowEndingWith("] Quit"); }))
      << pane_->Screen();
  EXPECT_EQ(pane_->ExitStatus(), "0");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));
  // Still two edits: neither the run nor the return from it may start the editor again.
  EXPECT_EQ(ReadFile(dir_ / "LESSON.ZEL"), "Hello from the lesson\r\nEdit 1\r\nEdit 2\r\n");
}

// The same foreign files meet both answers in turn: "n" must leave everything untouched, and "y"
// must let the edit and run go ahead.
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
  // Enter alone at the question is expected to run the lesson, just as "r" does in the test above.
  pane_->Press("Enter");
  ASSERT_TRUE(pane_->WaitFor("Press enter")) << pane_->Screen();
  // "Edit 1" also shows that the refused call never started the editor, or its counter would now
  // stand at 2.
  EXPECT_EQ(ReadFile(dir_ / "ZELBUFF.ACE"), "Hello from the lesson\r\nEdit 1\r\n");
  pane_->Press("Enter");
  // Two questions are expected since the clear: one before the run and one after it.
  ASSERT_TRUE(pane_->WaitFor(kQuestion, 2)) << pane_->Screen();
  pane_->Type("Q");
  EXPECT_EQ(pane_->ExitStatus(), "0");
  EXPECT_FALSE(Exists("ZELPASS.ACE"));
  EXPECT_FALSE(Exists("ZELBUFF.ACE"));
}

class ZeleditProcess : public testing::Test {
 protected:
  // Runs zeledit through env, which sets the variables and then becomes the program, so the status
  // returned is zeledit's own. VISUAL is set but empty here, and `words` may be empty to call it
  // without arguments.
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
  // Running out of input counts as a normal quit with status 0, and the edit already made stays in
  // the lesson.
  EXPECT_EQ(Run({"NEW.ZEL"}, &out), 0) << out;
  EXPECT_NE(out.find(kQuestion), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir_ / "NEW.ZEL"), "a\r\nEdit 1\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "ZELPASS.ACE"));
  EXPECT_FALSE(fs::exists(dir_ / "ZELBUFF.ACE"));
}

// Writes no editor script, as these calls are to be answered before any edit.
TEST_F(ZeleditProcess, AnswersWithoutALessonToEdit) {
  struct Case {
    std::vector<std::string> words;
    const char* pass_file;  // ZELPASS.ACE written first, unless nullptr
    int status;
    std::string says;
  };
  // Status 2 goes with a wrong call and 1 with a name that turns out to be a folder. The two cases
  // without words differ only in the ZELPASS.ACE present, which changes the message but not the
  // status.
  const Case cases[] = {
      {{"--help"}, nullptr, 0, "Usage: zeledit"},
      {{"--version"}, nullptr, 0, "zeledit (VEMOLI for Linux) 2.11"},
      {{"--fast"}, nullptr, 2, "unknown option --fast"},
      {{"A\nB.ZEL"}, nullptr, 2, "holding a line break"},
      {{"A.ZEL\r"}, nullptr, 2, "holding a line break"},
      {{}, nullptr, 2, "no lesson named"},
      {{}, "x", 2, "ZELPASS.ACE here was not written by zeledit"},
      {{"A.ZEL", "B.ZEL"}, nullptr, 2, "one lesson at a time"},
      {{"."}, nullptr, 1, "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The cases share one folder, so the file left by the "x" case must go before the next one.
    // Removing a file that is not there is no error.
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
