// Lesson-level cases kept as folders under tests/lessons/: each holds the lesson files,
// the words of the command line (`args`, default LESSON), the keys typed (`keys`, one
// trailing line break ignored; a missing file means no key script at all), further
// options (`options`, one per line), and what the run must give: `expected.screen`
// (the screen dump; rows left out at the end are empty), and optionally
// `expected.attrs`, `expected.trace`, `expected.status` (default 0) and
// `expected.stderr` (a text the error output must hold). Each file of an optional
// `expected.files/` folder must equal, byte for byte, the run folder's file of the same
// name when the run has stopped. With an `expected.png` the run also writes --png-out,
// whose pixels must equal the picture's. A `bin/` folder in the case
// goes in front of PATH. Everything but these files is copied into a fresh folder in
// which zel runs. tests/lessons/new-case makes a case from a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/png_image.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {
namespace fs = std::filesystem;

const std::set<std::string> kCaseFiles = {"args",          "keys",           "options",
                                          "expected.screen", "expected.attrs", "expected.trace",
                                          "expected.status", "expected.stderr", "expected.png", "README"};

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(ZEL_LESSON_CASES)) {
    if (entry.is_directory() && fs::exists(entry.path() / "expected.screen")) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string WithoutFinalLineBreak(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class LessonCase : public ::testing::TestWithParam<std::string> {};

TEST_P(LessonCase, GivesTheExpectedScreen) {
  const fs::path source = fs::path(ZEL_LESSON_CASES) / GetParam();
  TempDir run_dir;
  for (const auto& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    if (kCaseFiles.count(name) || name == "bin" || name == "expected.files") continue;
    fs::copy(entry.path(), run_dir / name, fs::copy_options::recursive);
  }
  ZelInvocation inv;
  inv.dir = run_dir.path();
  inv.words = fs::exists(source / "args") ? Words(ReadFile(source / "args"))
                                           : std::vector<std::string>{"LESSON"};
  if (fs::exists(source / "keys")) inv.keys = WithoutFinalLineBreak(ReadFile(source / "keys"));
  if (fs::exists(source / "options")) inv.options = Lines(ReadFile(source / "options"));
  if (fs::exists(source / "bin")) inv.path_prepend.push_back(source / "bin");
  inv.png = fs::exists(source / "expected.png");

  ZelRun run = RunZel(inv);

  int expected_status = 0;
  if (fs::exists(source / "expected.status")) {
    expected_status = std::stoi(ReadFile(source / "expected.status"));
  }
  EXPECT_EQ(run.status, expected_status) << "stderr: " << run.stderr_text;
  std::string diff = ScreenDiff(ReadFile(source / "expected.screen"), run.screen);
  EXPECT_TRUE(diff.empty()) << diff;
  if (fs::exists(source / "expected.attrs")) {
    EXPECT_EQ(run.attrs, ReadFile(source / "expected.attrs"));
  }
  if (fs::exists(source / "expected.trace")) {
    EXPECT_EQ(run.trace, ReadFile(source / "expected.trace"));
  }
  if (fs::exists(source / "expected.stderr")) {
    EXPECT_NE(run.stderr_text.find(WithoutFinalLineBreak(ReadFile(source / "expected.stderr"))),
              std::string::npos)
        << "stderr: " << run.stderr_text;
  }
  if (fs::exists(source / "expected.files")) {
    for (const auto& entry : fs::directory_iterator(source / "expected.files")) {
      const fs::path written = run_dir / entry.path().filename();
      ASSERT_TRUE(fs::exists(written)) << written.filename() << " was not written";
      EXPECT_EQ(ReadFile(written), ReadFile(entry.path())) << written.filename();
    }
  }
  if (inv.png) {
    PngPixels expected, actual;
    std::string error;
    ASSERT_TRUE(ReadPng(source / "expected.png", expected, error)) << error;
    ASSERT_TRUE(ReadPng(run.png, actual, error)) << error;
    const std::string diff_png = PngDiff(expected, actual);
    EXPECT_TRUE(diff_png.empty()) << diff_png;
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, LessonCase, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace_if(name.begin(), name.end(),
                                           [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LessonCase);

}  // namespace
}  // namespace zeltest
