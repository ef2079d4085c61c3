// The plain frontend as a screen reader meets it: zel with --frontend=plain, the keys
// piped into its standard input as a terminal would send them, and the lines it
// writes on standard output compared as a transcript.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

struct PlainRun {
  int status = -1;
  std::string transcript;
  std::string errors;
};

// Runs zel in `dir` with `input` on its standard input; the programs of the build
// (zelpcx) come first on PATH.
PlainRun RunPlain(const fs::path& dir, const std::string& input, const std::vector<std::string>& words,
                  const std::vector<std::string>& options = {}) {
  WriteFile(dir / ".input", input);
  // "$1" is the picture program, there for PATH only.
  std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "PATH=\"$(dirname \"$1\"):$PATH\"; shift; exec \"$0\" --frontend=plain \"$@\" <.input 2>.errors",
      ZEL_BINARY, ZELPCX_BINARY};
  for (const std::string& option : options) argv.push_back(option);
  for (const std::string& word : words) argv.push_back(word);
  PlainRun run;
  run.status = RunCommand(argv, &run.transcript, dir);
  run.errors = ReadFile(dir / ".errors");
  return run;
}

TEST(PlainFrontend, WritesWhatTheLessonShowsInReadingOrder) {
  TempDir dir;
  WriteDosLines(dir / "LESSON.ZEL",
                {".CLS", "Hello, student.", "", "Read this first.", ".BOX BORDER (*0,0*)",
                 "Inside the box", ".END", ".PAU", "@BEG", "What is 2 + 2?", "@READ (*Answer: *)",
                 "@RIGHT (*4*)", "Right.", "@END", ".PAU", ".SCR 9",
                 ".CIR CENTER=(320,120) RADIUS=80 COLOR=14", "A circle.", ".PAU", ".SCR 0", ".CLS",
                 "@CASE BORDER (*AB:LA,LB*)", "A  first", "B  second", "@END", "@LAB:LA", "Chose A.",
                 "@LAB:LB", "Chose B.", ".PAU"});
  PlainRun run = RunPlain(dir.path(), "\n4\n\n\nb\n", {"LESSON"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.transcript,
            "Hello, student.\n"
            "Read this first.\n"
            "Inside the box\n"
            "Press Enter:\n"
            "(press Enter)\n"
            "What is 2 + 2?\n"
            "Answer:\n"
            "(type the answer, then press Enter)\n"
            "4\n"
            "Right.\n"
            "Press Enter:\n"
            "(press Enter)\n"
            "\n"
            "(graphics screen: mode 9, 640 by 350 pixels, 16 colours)\n"
            "(a drawing or picture is shown)\n"
            "A circle.\n"
            "Press Enter:\n"
            "(press Enter)\n"
            "\n"
            "(text screen)\n"
            "1. first (key A)\n"
            "2. second (key B)\n"
            "Enter Choice:\n"
            "(choose with a key: A, B)\n"
            "BChose B.\n"
            "Press Enter:\n"
            "(press Enter)\n"
            "\n");
}

TEST(PlainFrontend, KeysArriveAsATerminalSendsThem) {
  // Arrow keys, Esc and function keys as their escape sequences; a lone Esc before
  // Enter is the Esc key.
  TempDir dir;
  WriteFile(dir / "TEXT.TXT", [] {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
  }());
  WriteDosLines(dir / "LESSON.ZEL", {"@ESC:GONE", ".VIE (*TEXT.TXT*)", "After the viewer.", ".PAU",
                                     "@LAB:GONE", "Esc was pressed.", ".PAU"});
  PlainRun run = RunPlain(dir.path(), "\x1b[B\x1b[B\x1b\n\n", {"LESSON"});
  EXPECT_EQ(run.status, 0) << run.errors;
  // Two lines down, the page shows from line 3, and Esc leaves the viewer.
  EXPECT_NE(run.transcript.find("Line 26\n"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("After the viewer."), std::string::npos) << run.transcript;
}

TEST(PlainFrontend, RunsOutOfInputAsTheKeyScriptDoes) {
  TempDir dir;
  WriteDosLines(dir / "LESSON.ZEL", {"Before the pause.", ".PAU", "After it."});
  PlainRun run = RunPlain(dir.path(), "", {"LESSON"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.transcript, "Before the pause.\nPress Enter:\n(press Enter)\n");
  EXPECT_NE(run.errors.find("(pause)"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("standard input has no key left"), std::string::npos) << run.errors;
  // A timed wait runs out on the virtual clock and leaves the keys for later.
  WriteDosLines(dir / "LESSON.ZEL", {".WAI 30", "Waited.", ".PAU"});
  run = RunPlain(dir.path(), "\n", {"LESSON"});
  EXPECT_EQ(run.status, 0) << run.errors;
  // The end of the lesson clears the screen: a blank line.
  EXPECT_EQ(run.transcript, "Waited.\nPress Enter:\n(press Enter)\n\n");
}

TEST(PlainFrontend, TheDemoCourseRunsThroughAndReadsInOrder) {
  TempDir dir;
  for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_DIR) / "examples" / "demo")) {
    fs::copy(entry.path(), dir / entry.path().filename().string());
  }
  const std::string keys =
      "\n\n\x1b\n"                   // two pauses, the viewer, the picture's pause
      "366\nVEMOLI\n\n"              // the two questions the seed picks from the bank, a pause
      "Paris\nlinux\n5\nred,green,blue\nbeethoven\nPractice makes perfect.\n"
      "\n\nE\n\n";                   // the grade, the menu, the last pause
  PlainRun run = RunPlain(dir.path(), keys, {"DEMO"}, {"--seed=1"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> in_order = {
      "Welcome to VEMOLI for Linux.\n",
      "(press Enter)\n",
      "(graphics screen: mode 9, 640 by 350 pixels, 16 colours)\n",
      "(a drawing or picture is shown)\n",
      "The viewer shows a longer text on the whole screen, a page at a time.\n",
      "A PCX picture, shown by the picture program ZELPCX on the lesson's\n",
      "How many days has a leap year?\n",
      "366\nRight: 366.\n",
      "1. What is the capital of France?",
      "Paris\nRight: \"Paris\" is in your answer.\n",
      "1. the box again (key B)\n2. end the demo (key E)\n",
      "That is the end of the demo.\n"};
  std::size_t at = 0;
  for (const std::string& text : in_order) {
    const std::size_t found = run.transcript.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << text << "\n" << run.transcript;
    at = found + text.size();
  }
  EXPECT_EQ(run.transcript.find("\x1b"), std::string::npos);  // no cursor addressing or colours
}

TEST(PlainFrontend, OnATerminalReadsKeysAsTheyAreTyped) {
  ASSERT_TRUE(TmuxInstalled()) << "tmux is not installed (scripts/install-deps.sh)";
  TempDir dir;
  WriteDosLines(dir / "LESSON.ZEL", {"@CASE (*XY:LX,LY*)", "X  one", "Y  two", "@END", "@LAB:LX",
                                     "Took X.", "@LAB:LY", "Took Y.", ".PAU"});
  TmuxPane pane(dir.path(), dir.path());
  ASSERT_TRUE(pane.started()) << pane.start_error();
  ASSERT_TRUE(pane.WaitFor("$")) << pane.Screen();
  pane.Type(std::string("clear; ") + ZEL_BINARY + " --frontend=plain LESSON; echo END-$?");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("(choose with a key: X, Y)")) << pane.Screen();
  pane.Type("y");  // one key, no Enter: the terminal is in raw mode
  ASSERT_TRUE(pane.WaitFor("(press Enter)", 1)) << pane.Screen();
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("END-0")) << pane.Screen();
  EXPECT_EQ(pane.Count("Took Y."), 1) << pane.Screen();
  EXPECT_EQ(pane.Count("1. one (key X)"), 1) << pane.Screen();
  // The terminal is given back as it was, also when Ctrl+C ends the run.
  const std::string show_modes =
      "echo \"MODES-$(stty -a | tr -s ' ;' '\\n\\n' | grep -x -e '-\\?icanon' -e '-\\?echo' | paste -s -d ' ')\"";
  pane.Type("clear; " + show_modes);
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("MODES-icanon echo")) << pane.Screen();
  pane.Type(std::string("clear; ") + ZEL_BINARY + " --frontend=plain LESSON");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitFor("(choose with a key: X, Y)")) << pane.Screen();
  pane.Press("C-c");  // the shell drops the rest of its line with the run
  pane.Type(show_modes);
  pane.Press("Enter");
  EXPECT_TRUE(pane.WaitFor("MODES-icanon echo")) << pane.Screen();
}

}  // namespace
}  // namespace zeltest
