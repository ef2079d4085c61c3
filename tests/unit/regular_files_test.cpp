// Files a lesson reads are regular files of bounded size: a device, a FIFO, a folder or
// a file past the size limit is refused at once, and the lesson takes the path of a
// file it cannot open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runner/state/runner_state.h"
#include "runner/platform/record_files.h"
#include "runner/platform/regular_files.h"
#include "runner/platform/text_files.h"
#include "runner/text/function_keys.h"
#include "support/runner_fixture.h"
#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

class RegularFiles : public RunnerFixture {
 protected:
  void SetUp() override {
    Boot();
    WriteDosLines(dir() / "GOOD.ZEL", {"a used line"});
    ASSERT_EQ(::mkfifo((dir() / "FIFO.ZEL").c_str(), 0600), 0);
    fs::create_directory(dir() / "FOLDER.ZEL");
    // Sparse: past the limit without taking the disk space.
    fs::resize_file((WriteFile(dir() / "BIG.ZEL", "x"), dir() / "BIG.ZEL"), zel::kMaxReadFileBytes + 1);
  }
};

struct Refused {
  const char* name;  // DOS name, as a lesson writes it
  std::string why;   // in the refusal's text; empty for a file that is not there at all
};
const Refused kRefused[] = {
    {"NONE.ZEL", ""},
    {"\\DEV\\.\\ZERO", "not a regular file"},
    {"FIFO.ZEL", "not a regular file"},
    {"FOLDER.ZEL", "not a regular file"},
    {"BIG.ZEL", "larger than " + std::to_string(zel::kMaxReadFileBytes) + " bytes"},
};

TEST_F(RegularFiles, OnlyRegularFilesWithinTheLimitAreOpened) {
  EXPECT_NO_THROW(zel::LineReader::Open("GOOD.ZEL", {}, zel::Charset::Auto));
  EXPECT_NO_THROW(zel::RecordFile::Open("GOOD.ZEL", {}, 128));
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.name);
    for (int reader = 0; reader < 2; ++reader) {
      try {
        if (reader == 0) {
          zel::LineReader::Open(r.name, {}, zel::Charset::Auto);
        } else {
          zel::RecordFile::Open(r.name, {}, 128);
        }
        ADD_FAILURE() << "opened";
      } catch (const zel::RunFailure& failure) {
        EXPECT_NE(std::string(failure.what()).find(r.why), std::string::npos) << failure.what();
      }
    }
  }
}

TEST_F(RegularFiles, AUsedFileThatIsNoFileIsReportedAsNotFound) {
  zel::RunnerState& s = state();
  s.CurrentLine = ".USE PROG=GOOD";
  zel::UseCommand(s);
  EXPECT_EQ(s.UsedFileActive, 1);
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.name);
    s.platform.ClearScreen();
    s.CurrentLine = std::string(".USE PROG=") + r.name;
    zel::UseCommand(s);
    EXPECT_EQ(s.UsedFileActive, 0);
    EXPECT_EQ(Row(1), std::string("USE FILE ") + r.name + " NOT FOUND");
  }
}

// The lesson goes on past a refused used file, as past a missing one; standard error
// names the file, the lesson line and why, and the exit status stays 0.
TEST(RefusedFilesOnStandardError, EachRefusalIsALineNamingTheLessonLine) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "FIFO.ZEL").c_str(), 0600), 0);
  WriteDosLines(dir / "LESSON.ZEL", {"First line.", ".USE PROG=FIFO", ".USE PROG=\\DEV\\.\\ZERO", "Went on."});
  const ZelRun run = RunZel({.dir = dir.path(), .words = {"LESSON"}, .keys = ""});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("zel: LESSON.ZEL:2: FIFO.ZEL: not a regular file"), std::string::npos)
      << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("zel: LESSON.ZEL:3: /dev/zero: not a regular file"), std::string::npos)
      << run.stderr_text;
}

}  // namespace
}  // namespace zeltest
