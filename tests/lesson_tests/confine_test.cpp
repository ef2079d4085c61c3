// --confine (and the CONFINE line of the settings file): what a lesson opens, writes
// or starts by a file name must lie in its folder or a --drive folder; without it,
// names reach anywhere, as on the PC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

class Confine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"COURSE", "OUTSIDE", "DRIVE"}) fs::create_directory(root_ / folder);
    WriteDosLines(root_ / "OUTSIDE" / "SECRET.ZEL", {"secret line"});
    WriteDosLines(root_ / "DRIVE" / "D.ZEL", {"drive line"});
    fs::create_symlink("../OUTSIDE/SECRET.ZEL", root_ / "COURSE" / "LINK.ZEL");
    fs::create_symlink("../OUTSIDE/MADE.TXT", root_ / "COURSE" / "DANGLING.TXT");
    WriteFile(root_ / "OUTSIDE" / "PROG", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/RAN\"\n");
    fs::permissions(root_ / "OUTSIDE" / "PROG", fs::perms::owner_all);
  }

  // Runs the line in a lesson of COURSE, from COURSE, with the drive D: mapped; the
  // screen as it stands at the pause after the line.
  std::string RunLine(const std::string& line, const std::vector<std::string>& options) {
    WriteDosLines(root_ / "COURSE" / "LESSON.ZEL", {line, ".PAU (*end*)"});
    std::vector<std::string> all = {"--drive=D:" + (root_ / "DRIVE").string()};
    all.insert(all.end(), options.begin(), options.end());
    const ZelRun run = RunZel({.dir = root_ / "COURSE", .words = {"LESSON"}, .keys = "", .options = all});
    return run.screen_log;
  }
  bool Exists(const std::string& name) const { return fs::exists(root_ / name); }
  void Remove(const std::string& name) const { fs::remove(root_ / name); }

  TempDir root_;
};

TEST_F(Confine, NamesOutsideTheLessonsFoldersAreNotThere) {
  const std::string secret = (root_ / "OUTSIDE" / "SECRET").string();
  struct Case {
    std::string line;
    const char* open;      // shown when the name reaches its file
    const char* confined;  // shown under --confine
  } cases[] = {
      {".USE PROG=..\\OUTSIDE\\SECRET.ZEL", "secret line", "NOT FOUND"},
      {".USE PROG=" + secret, "secret line", "NOT FOUND"},
      {".USE PROG=LINK", "secret line", "NOT FOUND"},
      {".USE PROG=D:\\D", "drive line", "drive line"},
      {".VIE (*..\\OUTSIDE\\SECRET.ZEL*)", "secret line", "ERROR GETTING FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_NE(RunLine(c.line, {}).find(c.open), std::string::npos);
    const std::string confined = RunLine(c.line, {"--confine"});
    EXPECT_NE(confined.find(c.confined), std::string::npos) << confined;
    if (std::string(c.confined) != c.open) {
      EXPECT_EQ(confined.find(c.open), std::string::npos);
    }
  }
}

TEST_F(Confine, NothingIsWrittenOrStartedOutside) {
  struct Case {
    const char* line;
    const char* made;  // the file the line makes when it may
  } cases[] = {
      {".REC FILE=..\\OUTSIDE\\OUT.TXT (*x*)", "OUTSIDE/OUT.TXT"},
      {"@GRA FILE=..\\OUTSIDE\\OUT.TXT", "OUTSIDE/OUT.TXT"},
      {"@SHE (*../OUTSIDE/PROG*)", "OUTSIDE/RAN"},
      {".REC FILE=D:\\OUT.TXT (*x*)", "DRIVE/OUT.TXT"},
      // A link inside that leads to a file not yet there outside.
      {".REC FILE=DANGLING.TXT (*x*)", "OUTSIDE/MADE.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunLine(c.line, {});
    EXPECT_TRUE(Exists(c.made));
    Remove(c.made);
    RunLine(c.line, {"--confine"});
    EXPECT_EQ(Exists(c.made), std::string(c.made).starts_with("DRIVE"));
    Remove(c.made);
  }
}

TEST_F(Confine, PicturesOutsideAreNotShown) {
  WriteFile(root_ / "OUTSIDE" / "PIC.PCX", "not much of a picture");
  WriteFile(root_ / "COURSE" / "PIC.PCX", "not much of a picture");
  auto trace = [this](const std::string& line, const std::vector<std::string>& options) {
    WriteDosLines(root_ / "COURSE" / "LESSON.ZEL", {".SCR 9", line});
    std::vector<std::string> all = options;
    return RunZel({.dir = root_ / "COURSE", .words = {"LESSON"}, .keys = "", .options = all}).trace;
  };
  EXPECT_NE(trace(".PCX ..\\OUTSIDE\\PIC.PCX", {}).find("run ZELPCX ..\\OUTSIDE\\PIC.PCX"), std::string::npos);
  EXPECT_EQ(trace(".PCX ..\\OUTSIDE\\PIC.PCX", {"--confine"}).find("run ZELPCX"), std::string::npos);
  // A picture inside reaches the picture program by its own path, a mapped drive's too.
  EXPECT_NE(trace(".PCX PIC", {"--confine"}).find("run ZELPCX PIC.PCX"), std::string::npos);
  WriteFile(root_ / "DRIVE" / "PIC.PCX", "not much of a picture");
  const std::string drive = root_ / "DRIVE";
  EXPECT_NE(trace(".PCX D:\\PIC", {"--confine", "--drive=D:" + drive}).find("run ZELPCX " + drive + "/PIC.PCX"),
            std::string::npos);
}

// A sandbox links a course's files into the student's folder: --confine-to lets the
// lesson reach the folder they lead to, and no other.
TEST_F(Confine, AFolderGivenWithConfineToIsReachedToo) {
  const std::string outside = "--confine-to=" + (root_ / "OUTSIDE").string();
  EXPECT_NE(RunLine(".USE PROG=LINK", {outside}).find("secret line"), std::string::npos);
  EXPECT_NE(RunLine(".USE PROG=..\\OUTSIDE\\SECRET.ZEL", {outside}).find("secret line"), std::string::npos);
  fs::create_directory(root_ / "ELSEWHERE");
  WriteDosLines(root_ / "ELSEWHERE" / "E.ZEL", {"elsewhere line"});
  const std::string elsewhere = RunLine(".USE PROG=..\\ELSEWHERE\\E.ZEL", {outside});
  EXPECT_NE(elsewhere.find("NOT FOUND"), std::string::npos) << elsewhere;
  EXPECT_EQ(elsewhere.find("elsewhere line"), std::string::npos);
}

TEST_F(Confine, TheSettingsFileCanTurnItOnButNotOff) {
  WriteDosLines(root_ / "COURSE" / "vemoli2.INI", {"\"\"", "0", "", "7,0", "0,0", "confine"});
  EXPECT_NE(RunLine(".USE PROG=..\\OUTSIDE\\SECRET.ZEL", {}).find("NOT FOUND"), std::string::npos);
  WriteDosLines(root_ / "COURSE" / "vemoli2.INI", {"\"\"", "0", "", "7,0", "0,0"});
  EXPECT_NE(RunLine(".USE PROG=..\\OUTSIDE\\SECRET.ZEL", {}).find("secret line"), std::string::npos);
  EXPECT_NE(RunLine(".USE PROG=..\\OUTSIDE\\SECRET.ZEL", {"--confine"}).find("NOT FOUND"), std::string::npos);
}

}  // namespace
}  // namespace zeltest
