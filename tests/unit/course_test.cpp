// The example course beside the demo: each lesson runs headless with the key script of
// its folder under tests/examples/ and gives the screen there (and the picture and
// files, where the folder holds them); every lesson of the course and of the demo checks
// clean with zeltool check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/png_image.h"
#include "support/zel_run.h"

namespace {

namespace fs = std::filesystem;

// Each folder under the cases path is one test case, and its name is also the lesson name handed
// to zel. The lesson runs in a temporary copy of the course, and its screen, picture and written
// files are then compared with what the case folder holds. A second test runs the checker over the
// lesson sources themselves, without playing them.
const fs::path kCourse = fs::path(ZEL_SOURCE_DIR) / "examples" / "course";
const fs::path kCases = fs::path(ZEL_SOURCE_DIR) / "tests" / "examples";

std::string WithoutFinalLineBreak(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// Leaves at most one line break at the end, so blank rows at the bottom don't count: "A\n\n\n"
// becomes "A\n". The expected text is not trimmed and must already have this form.
std::string Trimmed(std::string screen) {
  while (screen.ends_with("\n\n")) screen.pop_back();
  return screen;
}

TEST(Course, EveryLessonRunsWithItsKeys) {
  int lessons = 0;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++lessons;
    zeltest::TempDir dir;
    // Lessons may write files, so they run in a copy and the source tree stays as it is.
    fs::copy(kCourse, dir.path(), fs::copy_options::recursive);
    const bool png = fs::exists(entry.path() / "expected.png");
    // Clock, date and seed are fixed so that output depending on them can be compared with stored
    // files.
    const zeltest::ZelRun run = zeltest::RunZel(
        {.dir = dir.path(),
         .words = {name},
         .keys = WithoutFinalLineBreak(zeltest::ReadFile(entry.path() / "keys")),
         .options = {"--clock=09:00:00", "--date=12-21-2026", "--seed=1"},
         .path_prepend = {fs::path(ZEL_BINARY).parent_path()},
         .png = png});
    EXPECT_EQ(run.status, 3) << run.stderr_text;
    const std::string expected = zeltest::ReadFile(entry.path() / "expected.screen");
    EXPECT_EQ(Trimmed(run.screen), expected) << zeltest::ScreenDiff(expected, run.screen);
    if (png) {
      zeltest::PngPixels want, got;
      std::string error;
      ASSERT_TRUE(zeltest::ReadPng(entry.path() / "expected.png", want, error)) << error;
      ASSERT_TRUE(zeltest::ReadPng(run.png, got, error)) << error;
      EXPECT_EQ(zeltest::PngDiff(want, got), "");
    }
    if (fs::exists(entry.path() / "expected.files")) {
      for (const auto& file : fs::directory_iterator(entry.path() / "expected.files")) {
        EXPECT_EQ(zeltest::ReadFile(dir.path() / file.path().filename()), zeltest::ReadFile(file.path()))
            << file.path().filename();
      }
    }
  }
  // Keeps the loop from passing with cases missing; a new case folder needs this number raised.
  EXPECT_EQ(lessons, 7);
}

TEST(Course, EveryLessonChecksClean) {
  for (const fs::path& folder : {kCourse, kCourse.parent_path() / "demo"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      // The comparison heeds letter case, so a file ending in ".zel" would be passed over.
      if (entry.path().extension() != ".ZEL") continue;
      SCOPED_TRACE(entry.path().filename().string());
      std::string out;
      // Both are required: a message printed with status 0 still fails.
      EXPECT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "check", entry.path().string()}, &out), 0);
      EXPECT_EQ(out, "");
    }
  }
}

}  // namespace
