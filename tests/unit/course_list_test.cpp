// The lessons zelserve offers, and the names a page may ask for.
#include "server/course_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelserve {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder tree in which "algebra" is the one course on offer. The entries
// around it each give a different reason to be left out: a hidden folder, one without lessons, a
// name with a blank, a symlink. ListCourses and FindLesson are run on that same tree and must
// agree on what it offers, while the query and escaping checks need no files.
class CourseListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once apart; the removal below clears a tree
    // left under a reused id.
    root_ = fs::temp_directory_path() / ("zel-courses-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* file : {"algebra/INTRO.ZEL", "algebra/part2.zel", "algebra/NOTES.TXT", "algebra/-x.ZEL",
                             ".hidden/A.ZEL", "empty/README", "bad name/A.ZEL"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << ".PAU\n";
    }
    // The link leads to real lessons, so being a link is the only ground for refusing it.
    fs::create_directory_symlink(root_ / "algebra", root_ / "linked");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(CourseListTest, OffersPlainFoldersWithLessonsAndTheirLessons) {
  const std::vector<Course> courses = ListCourses(root_);
  ASSERT_EQ(courses.size(), 1u);
  EXPECT_EQ(courses[0].name, "algebra");
  EXPECT_EQ(courses[0].lessons, (std::vector<std::string>{"INTRO", "part2"}));
}

TEST_F(CourseListTest, FindsOnlyWhatIsOffered) {
  EXPECT_TRUE(FindLesson(root_, "algebra", "INTRO"));
  // "linked" and "../algebra/INTRO" would reach an existing file if simply joined to the root, so
  // a file being there is not enough.
  for (auto [course, lesson] : {std::pair{"algebra", "NOTES"}, {"algebra", "-x"}, {"linked", "INTRO"},
                                {".hidden", "A"}, {"..", "INTRO"}, {"algebra", "../algebra/INTRO"}}) {
    EXPECT_FALSE(FindLesson(root_, course, lesson)) << course << "/" << lesson;
  }
}

TEST(QueryFieldTest, TakesPlainValuesOnly) {
  EXPECT_EQ(QueryField("/session?course=demo&lesson=DEMO", "course"), "demo");
  EXPECT_EQ(QueryField("/session?course=demo&lesson=DEMO", "lesson"), "DEMO");
  EXPECT_FALSE(QueryField("/session?course=demo", "lesson"));
  EXPECT_FALSE(QueryField("/session", "course"));
  EXPECT_FALSE(QueryField("/session?course=..%2Fetc", "course"));
  EXPECT_FALSE(QueryField("/session?course=a/b", "course"));
  EXPECT_FALSE(QueryField("/session?course=", "course"));
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

}  // namespace
}  // namespace zelserve
