// zeltool's outputs replace the old files only when they are whole: a full disk leaves
// the old files as they were, and a bank's two files are never left from two builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tiny_disk.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

int Zeltool(const TempDir& dir, std::vector<std::string> words) {
  words.insert(words.begin(), ZELTOOL_BINARY);
  return RunCommand(words, nullptr, dir.path());
}

// A bank source of `questions` questions of long lines.
void WriteSource(const fs::path& path, int questions) {
  std::vector<std::string> lines;
  for (int q = 0; q < questions; ++q) {
    if (q) lines.push_back("@@");
    for (int i = 0; i < 6; ++i) lines.push_back(std::string(70, static_cast<char>('a' + (q + i) % 26)));
    lines.insert(lines.end(), {"@READ", "@RIGHT (*a*)"});
  }
  WriteDosLines(path, lines);
}

bool AnyPendingFile(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".new") return true;
  }
  return false;
}

using ToolOnAFullDisk = TinyDisk;

TEST_F(ToolOnAFullDisk, LeavesTheOldFilesAsTheyWere) {
  WriteSource(dir() / "OLD.TXT", 1);
  ASSERT_EQ(Zeltool(dir(), {"bank", "build", "OLD.TXT", "B"}), 0);
  WriteDosLines(dir() / "L.TXT", {std::string(70, 'x')});
  ASSERT_EQ(Zeltool(dir(), {"encode", "L.TXT", "L.ZEL"}), 0);
  const std::string index = ReadFile(dir() / "B.QD3"), text = ReadFile(dir() / "B.QDR");
  const std::string lesson = ReadFile(dir() / "L.ZEL");
  WriteSource(dir() / "NEW.TXT", 40);
  std::vector<std::string> long_lesson(200, std::string(70, 'y'));
  WriteDosLines(dir() / "LONG.TXT", long_lesson);
  Fill();

  // 6: a file could not be written.
  EXPECT_EQ(Zeltool(dir(), {"bank", "build", "NEW.TXT", "B"}), 6);
  EXPECT_EQ(ReadFile(dir() / "B.QD3"), index);
  EXPECT_EQ(ReadFile(dir() / "B.QDR"), text);
  EXPECT_EQ(Zeltool(dir(), {"encode", "LONG.TXT", "L.ZEL"}), 6);
  EXPECT_EQ(ReadFile(dir() / "L.ZEL"), lesson);
  EXPECT_FALSE(AnyPendingFile(dir()));
}

// An output that is a device is written into, never replaced by a file; one that is a
// link gets the new text in the file it leads to, and stays a link.
TEST(ToolOutputs, ADeviceIsWrittenIntoAndALinkIsFollowed) {
  TempDir dir;
  WriteDosLines(dir / "L.TXT", {"a line"});
  // A null device of the test's own, so that a fault replaces nothing of the system's.
  ASSERT_EQ(::mknod((dir / "NULL").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "mknod needs root";
  ASSERT_EQ(Zeltool(dir, {"encode", "L.TXT", "NULL"}), 0);
  EXPECT_TRUE(fs::is_character_file(dir / "NULL"));
  EXPECT_FALSE(fs::exists(dir / "NULL.new"));

  fs::create_directory(dir / "REAL");
  WriteFile(dir / "REAL" / "OUT.ZEL", "old");
  fs::create_symlink("REAL/OUT.ZEL", dir / "LINK.ZEL");
  ASSERT_EQ(Zeltool(dir, {"encode", "L.TXT", "LINK.ZEL"}), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.ZEL"));
  EXPECT_NE(ReadFile(dir / "REAL" / "OUT.ZEL"), "old");
  EXPECT_EQ(Zeltool(dir, {"decode", "LINK.ZEL", "BACK.TXT"}), 0);
  EXPECT_EQ(ReadFile(dir / "BACK.TXT"), "a line\r\n");
}

TEST(ToolBanks, AStoppedBuildIsFinishedOrUndoneByTheNextZeltool) {
  // The files a build stopped at each step leaves: both new files still under their
  // temporary names (undone), or the new text file in place and the new index not yet
  // (finished).
  struct Case {
    bool text_renamed;
    int questions_after;
  } cases[] = {{false, 1}, {true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_renamed ? "text file renamed" : "nothing renamed");
    TempDir dir, other;
    WriteSource(dir / "OLD.TXT", 1);
    ASSERT_EQ(Zeltool(dir, {"bank", "build", "OLD.TXT", "B"}), 0);
    WriteSource(other / "NEW.TXT", 3);
    ASSERT_EQ(Zeltool(other, {"bank", "build", "NEW.TXT", "B"}), 0);
    fs::copy_file(other / "B.QD3", dir / "B.QD3.new");
    fs::copy_file(other / "B.QDR", dir / (c.text_renamed ? "B.QDR" : "B.QDR.new"),
                  fs::copy_options::overwrite_existing);

    std::string out;
    EXPECT_EQ(RunCommand({ZELTOOL_BINARY, "bank", "list", "B"}, &out, dir.path()), 0) << out;
    EXPECT_EQ(ReadFile(dir / "B.QD3").substr(0, 1), std::string(1, static_cast<char>(c.questions_after)));
    EXPECT_FALSE(AnyPendingFile(dir));
    if (c.text_renamed) {
      EXPECT_EQ(ReadFile(dir / "B.QD3"), ReadFile(other / "B.QD3"));
    }
  }
}

}  // namespace
}  // namespace zeltest
