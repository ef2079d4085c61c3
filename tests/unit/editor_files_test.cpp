// The editor files: the Vim syntax gives each part of a sample lesson its highlight
// group once the file type is detected, and the bash completion completes options,
// subcommands and lesson names without regard to letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/zel_run.h"

namespace {

namespace fs = std::filesystem;

// Both editor files are tested by running the real programs, Vim and bash, on small files in a
// temporary folder. Vim writes the group names it finds to a file, and bash prints the completions
// it would offer. Each test then compares that text with the expected one.
const fs::path kEditors = fs::path(ZEL_SOURCE_DIR) / "editors";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VimSyntax, EachPartOfALessonHasItsGroup) {
  zeltest::TempDir dir;
  // The mixed-case extension makes detection of the file type part of the test.
  Write(dir.path() / "Sample.Zel",
        ".rem a remark\n"
        "@LABEL:START\n"
        "Your answer was (.) and (.CHR 65).\n"
        "@right numeric (*1;10*)\n"
        "@GOTO:START\n"
        ".PLAY (*o3 c*)\n");
  struct Spot {
    int line, col;
    const char* group;
  };
  const Spot spots[] = {
      {1, 3, "zelComment"},      {2, 2, "zelCommandWord"}, {2, 9, "zelLabel"},
      {3, 3, ""},                {3, 18, "zelInlineCode"}, {3, 26, "zelInlineCode"},
      {4, 2, "zelCommandWord"},  {4, 9, "zelOption"},      {4, 18, "zelLiteral"},
      {5, 8, "zelLabel"},        {6, 9, "zelLiteral"},
  };
  std::string positions, expected;
  // One loop builds both strings, so the query and the expected lines stay in the same order: {1,
  // 3} adds "[1,3]," to one and "1:3 zelComment" to the other.
  for (const Spot& s : spots) {
    positions += "[" + std::to_string(s.line) + "," + std::to_string(s.col) + "],";
    expected += std::to_string(s.line) + ":" + std::to_string(s.col) + " " + s.group + "\n";
  }
  const fs::path out = dir.path() / "groups.txt";
  std::string log;
  // NONE keeps the user's own vimrc and viminfo out. The runtime path must be set before file
  // types and syntax are switched on, and both before the sample is opened, or no groups would be
  // assigned.
  const int status = zeltest::RunCommand(
      {"vim", "-Nu", "NONE", "-i", "NONE", "-es", "-c", "set rtp^=" + (kEditors / "vim").string(),
       "-c", "filetype on", "-c", "syntax on", "-c", "edit Sample.Zel", "-c",
       "let r = [&filetype] | for [l, c] in [" + positions +
           "] | call add(r, l . ':' . c . ' ' . synIDattr(synID(l, c, 1), 'name')) | endfor",
       "-c", "call writefile(r, '" + out.string() + "')", "-c", "qa!"},
      &log, dir.path());
  EXPECT_EQ(status, 0) << log;
  // The first line is the detected file type, which the list in Vim starts with.
  EXPECT_EQ(ReadFile(out), "zel\n" + expected);
}

// The completions bash offers for the words of a command line, the last being completed.
std::string Complete(const fs::path& dir, const std::string& words) {
  // Does by hand what bash does on Tab: fills COMP_WORDS, points COMP_CWORD at the last word (1
  // for "zel dem"), takes the function name after -F from "complete -p" and calls it. Sorting
  // makes the result independent of the order of the offers.
  const std::string script = "source '" + (kEditors / "bash-completion" / "zel").string() +
                             "'; COMP_WORDS=(" + words +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                             "$(complete -p ${COMP_WORDS[0]} | sed 's/.*-F \\([^ ]*\\).*/\\1/'); "
                             "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  std::string out;
  // The built programs come first, ahead of any installed in the system folders.
  const std::string path = fs::path(ZEL_BINARY).parent_path().string() + ":/usr/bin:/bin";
  EXPECT_EQ(zeltest::RunCommand({"env", "PATH=" + path, "bash", "-c", script}, &out, dir), 0) << out;
  return out;
}

TEST(BashCompletion, OptionsSubcommandsAndLessonsInAnyCase) {
  zeltest::TempDir dir;
  for (const char* file : {"DEMO.ZEL", "demo2.zel", "Demo.txt", "course/Part1.Zel"}) {
    Write(dir.path() / file, "");
  }
  const struct {
    const char* words;
    const char* offered;
  } cases[] = {
      {"zel dem", "DEMO.ZEL\ndemo2.zel\n"},
      {"zel CO", "course/\n"},
      {"zel course/p", "course/Part1.Zel\n"},
      {"zel --fr", "--frontend=\n"},
      {"zel --ch", "--charset=\n"},
      {"zeltool c", "check\n"},
      {"zeltool bank ", "build\nlist\nshow\n"},
      {"zeltool check --d", "--drive=\n"},
      {"zeltool check demo", "DEMO.ZEL\ndemo2.zel\n"},
      {"zeltool gift e", "export\n"},
      {"zeltool gift export dem", "DEMO.ZEL\ndemo2.zel\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::string words = c.words;
    // Bash would drop the trailing blank, and "zeltool bank " would complete "bank" itself. The
    // added '' makes a third, empty word, so the subcommands of bank are offered.
    if (words.back() == ' ') words += "''";
    EXPECT_EQ(Complete(dir.path(), words), c.offered);
  }
}

}  // namespace
