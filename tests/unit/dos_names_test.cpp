#include "dosnames/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dosnames {
namespace {

namespace fs = std::filesystem;

// Moves into a folder for the life of the guard and back out after.
class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CurrentFolderGuard() {
    std::error_code ec;
    fs::current_path(saved_, ec);
  }
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

 private:
  fs::path saved_;
};

// A temporary folder holding names that differ only in letter case, run from as the
// current folder. C: is mapped to it, E: to its LESSONS folder and G: to a folder that
// does not exist.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dos_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* folder : {"LESSONS", "LESSONS/FOLDER.ZEL", "Data", "data"}) {
      fs::create_directory(root_ / folder);
    }
    for (const char* file : {"ROOT.TXT", "LESSONS/INTRO.ZEL", "LESSONS/intro.zel",
                             "LESSONS/Part2.zel", "LESSONS/notes.txt", "LESSONS/README",
                             "LESSONS/old.zel.bak", "Data/A.TXT", "data/B.TXT"}) {
      std::ofstream(root_ / file) << "x\n";
    }
    drives_ = {{'C', root_.string()},
               {'E', (root_ / "LESSONS").string()},
               {'G', (root_ / "GONE").string()}};
    in_root_.emplace(root_);
  }
  void TearDown() override {
    in_root_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Expected paths are written with {root} standing for the temporary folder.
  std::string Expand(std::string text) const {
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
      text.replace(at, 6, root_.string());
    }
    return text;
  }

  fs::path root_;
  DriveMap drives_;
  std::optional<CurrentFolderGuard> in_root_;
};

struct PathCase {
  std::string dos_name;
  std::optional<std::string> path;  // nothing: the name resolves to nothing
};

TEST_F(DosFilesTest, ResolvesExistingNamesTheDosWay) {
  const std::string root_name = root_.filename().string();
  const PathCase cases[] = {
      // Each component matches exactly first, else without regard to case, the first
      // entry in name order winning even when a later one would lead further.
      {"LESSONS\\INTRO.ZEL", "LESSONS/INTRO.ZEL"},
      {"LESSONS\\intro.zel", "LESSONS/intro.zel"},
      {"lessons\\Intro.Zel", "LESSONS/INTRO.ZEL"},
      {"LESSONS\\PART2.ZEL", "LESSONS/Part2.zel"},
      {"DATA\\A.TXT", "Data/A.TXT"},
      {"DATA\\B.TXT", std::nullopt},
      {"data\\b.txt", "data/B.TXT"},
      // Separators, "." and "..".
      {"lessons/part2.zel", "LESSONS/Part2.zel"},
      {"LESSONS\\\\README", "LESSONS/README"},
      {".\\LESSONS\\..\\lessons\\.\\readme", "LESSONS/README"},
      {"LESSONS\\", "LESSONS"},
      {"..\\" + root_name + "\\LESSONS\\README", "../" + root_name + "/LESSONS/README"},
      {root_.string() + "/lessons/readme", "{root}/LESSONS/README"},
      // Drives: mapped ones start at their folder, with or without "\", and ".." does
      // not leave them; others are dropped.
      {"C:\\LESSONS\\INTRO.ZEL", "{root}/LESSONS/INTRO.ZEL"},
      {"c:lessons\\readme", "{root}/LESSONS/README"},
      {"E:README", "{root}/LESSONS/README"},
      {"e:\\part2.zel", "{root}/LESSONS/Part2.zel"},
      {"E:..\\..\\README", "{root}/LESSONS/README"},
      {"C:", "{root}"},
      {"Z:LESSONS\\README", "LESSONS/README"},
      {"z:" + root_.string() + "\\LESSONS\\README", "{root}/LESSONS/README"},
      {"Z:", "."},
      {"G:", std::nullopt},
      {"G:README", std::nullopt},
      // Names of nothing.
      {"", std::nullopt},
      {"LESSONS\\MISSING.ZEL", std::nullopt},
      {"NOPE\\INTRO.ZEL", std::nullopt},
      {"LESSONS\\INTRO.ZEL\\X", std::nullopt},
      {"LESSONS\\INTRO.ZEL\\", std::nullopt},
      {std::string("ROOT.TXT\0X", 10), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto expected = c.path ? std::optional(Expand(*c.path)) : std::nullopt;
    EXPECT_EQ(ResolveExistingPath(c.dos_name, drives_), expected) << c.dos_name;
  }
}

TEST_F(DosFilesTest, CreatesUnderExistingFoldersWithTheNameAsWritten) {
  const PathCase cases[] = {
      {"OUT.FIL", "OUT.FIL"},
      {"lessons\\New.Fil", "LESSONS/New.Fil"},
      {"LESSONS\\NOTES.TXT", "LESSONS/notes.txt"},
      {"LESSONS\\intro.zel", "LESSONS/intro.zel"},
      {"C:\\DATA\\GRADE.FIL", "{root}/Data/GRADE.FIL"},
      {"E:RESULT.FIL", "{root}/LESSONS/RESULT.FIL"},
      {"Z:OUT.FIL", "OUT.FIL"},
      {"", std::nullopt},
      {"C:", std::nullopt},
      {"G:OUT.FIL", std::nullopt},
      {"NOPE\\X.FIL", std::nullopt},
      {"LESSONS\\", std::nullopt},
      {"LESSONS\\..", std::nullopt},
      {"LESSONS\\INTRO.ZEL\\X.FIL", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto expected = c.path ? std::optional(Expand(*c.path)) : std::nullopt;
    EXPECT_EQ(ResolvePathForCreate(c.dos_name, drives_), expected) << c.dos_name;
  }
}

TEST(DosPattern, FollowsTheDosRulesIgnoringCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"INTRO.ZEL", "*.ZEL", true},
      {"intro.zel", "*.ZEL", true},
      {"INTRO.ZEL", "intro.zel", true},
      {"INTRO.ZEL", "INTRO.ZELX", false},
      {"INTRO.ZEL", "*.*", true},
      {"README", "*.*", true},
      // A pattern without "." matches only names without an extension.
      {"README", "*", true},
      {"INTRO.ZEL", "*", false},
      {"README", "*.", true},
      {"INTRO.ZEL", "*.", false},
      {"README", "READ?E", true},
      {"README", "README.?", true},
      // "?" takes one character, or none at the end of a part.
      {"INTRO.ZEL", "INTRO.???", true},
      {"INTRO.ZE", "INTRO.???", true},
      {"INTR.ZEL", "INTR?.ZEL", true},
      {"INRO.ZEL", "IN?RO.ZEL", false},
      {"LESSON1.ZEL", "LESSON??.ZEL", true},
      {"LESSON12.ZEL", "LESSON?.ZEL", false},
      // "*" takes the rest of its part; what follows it there is ignored.
      {"INTRO.ZEL", "I*X.ZEL", true},
      {"INTRO.ZEL", "*.Z*", true},
      {"INTRO.ZEL", "*.ZE", false},
      // A longer Linux name splits at its last ".".
      {"old.zel.bak", "*.ZEL", false},
      {"old.zel.bak", "*.BAK", true},
      {"old.zel.bak", "OLD*.*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches)
        << c.name << " against " << c.pattern;
  }
}

TEST_F(DosFilesTest, SearchesListFilesInNameOrder) {
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"LESSONS\\*.ZEL", {"INTRO.ZEL", "Part2.zel", "intro.zel"}},
      {"lessons\\*.*",
       {"INTRO.ZEL", "Part2.zel", "README", "intro.zel", "notes.txt", "old.zel.bak"}},
      {"LESSONS\\*", {"README"}},
      {"C:\\LESSONS\\intro.zel", {"INTRO.ZEL", "intro.zel"}},
      {"E:*.TXT", {"notes.txt"}},
      {"*.*", {"ROOT.TXT"}},
      {"NOPE\\*.*", {}},
      {"G:*.*", {}},
      {"LESSONS\\", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SearchDosDirectory(c.pattern, drives_), c.names) << c.pattern;
  }
}

// --drive values: the letter in either case, the folder as written; anything else is
// refused and leaves the map alone. The options given to another program rebuild it.
TEST(DriveOptionsTest, ParsesAndPassesOnTheDriveMap) {
  DriveMap drives;
  EXPECT_TRUE(AddDriveOption("d:/srv/disk", drives));
  EXPECT_TRUE(AddDriveOption("A:rel dir", drives));
  EXPECT_TRUE(AddDriveOption("D:/srv/other", drives));  // the last one holds
  for (const char* bad : {"", "D:", "DD:/x", "1:/x", "D/x"}) {
    EXPECT_FALSE(AddDriveOption(bad, drives)) << bad;
  }
  EXPECT_EQ(drives, (DriveMap{{'A', "rel dir"}, {'D', "/srv/other"}}));
  EXPECT_EQ(DriveOptions(drives),
            (std::vector<std::string>{"--drive=A:rel dir", "--drive=D:/srv/other"}));
  DriveMap again;
  for (const std::string& option : DriveOptions(drives)) {
    EXPECT_TRUE(AddDriveOption(std::string_view(option).substr(8), again));
  }
  EXPECT_EQ(again, drives);
}

}  // namespace
}  // namespace dosnames
