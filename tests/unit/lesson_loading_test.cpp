/*
 * Runs the lesson loader and the start-up code against real files in the fixture's directory. The
 * loading tests mostly write a file, open and read it in the order start-up uses, and then look at
 * the line buffer, which is counted from 1, or at what repeated fetches give. They share one
 * loader state, so a second load replaces the lesson before it. The status flag tells both whether
 * a file opened and whether a fetch found a line. The start-up tests begin from a command tail and
 * expect the run to end by a thrown exit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runner/script/lesson_codec.h"
#include "runner/script/lesson_loader.h"
#include "runner/control/startup.h"
#include "runner/core/run_end.h"
#include "runner/platform/regular_files.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

class LessonLoading : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }

  // Opens and loads a lesson file as start-up does.
  void Load(const std::string& name) {
    state().LessonFileName = name;
    state().LineCount = 0;
    zel::OpenLesson(state());
    zel::LoadLessonLines(state());
    // Copied from LineCount, so it can be set only once the lines are in; after a failed open it
    // is 0.
    state().LastLine = state().LineCount;
    state().LineCursor = 1;
  }

  // Stops at the first fetch that fails, so the ".end" text of that fetch is left out of the
  // result. It goes on from wherever the cursor stands, so a Load has to come first.
  std::vector<std::string> FetchAll() {
    std::vector<std::string> lines;
    for (;;) {
      zel::FetchLine(state());
      if (state().StatusFlag != zel::kStatusOk) return lines;
      lines.push_back(state().CurrentLine);
    }
  }

  // Returns void because ASSERT_TRUE needs that. A line the key cannot encode ends this helper
  // before the file is written, but the calling test goes on.
  void WriteEncoded(const std::string& name, int key, const std::vector<std::string>& lines) {
    std::vector<std::string> encoded = {zel::EncodedHeaderLine(key)};
    for (const auto& line : lines) {
      auto e = zel::EncodeLine(line, key);
      ASSERT_TRUE(e) << line;
      encoded.push_back(*e);
    }
    WriteDosLines(dir() / name, encoded);
  }
};

TEST_F(LessonLoading, ExactlyFifteenHundredLinesLoadAndTheRestIsIgnored) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1600; ++i) lines.push_back("line " + std::to_string(i));
  WriteDosLines(dir() / "BIG.ZEL", lines);
  Load("BIG.ZEL");
  EXPECT_EQ(state().LineCount, 1500);
  EXPECT_EQ(state().ScriptBuffer[1500], "line 1500");
  auto fetched = FetchAll();
  ASSERT_EQ(fetched.size(), 1500u);
  EXPECT_EQ(fetched.back(), "line 1500");
}

// A lesson file is read only as far as the lines that are kept: what follows them (bytes
// that are no UTF-8, gigabytes of a sparse file) is never read, so the file opens, its
// UTF-8 is judged by the kept lines, and the read limit is not reached.
TEST_F(LessonLoading, AFileIsReadOnlyAsFarAsTheKeptLines) {
  std::vector<std::string> lines = {"caf\xC3\xA9", "line 2"};
  for (int i = 3; i <= 1500; ++i) lines.push_back("line " + std::to_string(i));
  WriteDosLines(dir() / "PLAIN.ZEL", lines);
  // The encoded file holds plain ASCII here, so its first line comes back unchanged, while the
  // UTF-8 line above is kept as the single code 0x82.
  lines[0] = "cafe";
  WriteEncoded("LOCKED.ZEL", 77, lines);
  // Line 1 ends in a CR LF that straddles the first chunk read: it is one line end.
  WriteFile(dir() / "CHUNKS.ZEL", std::string(65535, 'a') + "\r\n" + std::string(1498, '\r') + "line 1500\r");
  const struct {
    const char* name;
    std::string first, second;
  } cases[] = {
      {"PLAIN.ZEL", "caf\x82", "line 2"},
      {"LOCKED.ZEL", "cafe", "line 2"},
      {"CHUNKS.ZEL", std::string(79, 'a'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(dir() / c.name, std::ios::binary | std::ios::app);
      out << "\xFF\xFE not UTF-8\r\n" << std::string(100, '\n');
    }
    // The cast makes the shift 64 bits wide, as 10 << 30 does not fit in a 32-bit int.
    fs::resize_file(dir() / c.name, std::uintmax_t{10} << 30);  // sparse: no disk space taken
    Load(c.name);
    EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
    EXPECT_EQ(state().lesson_open_failure, 0);
    ASSERT_EQ(state().LineCount, 1500);
    EXPECT_EQ(state().ScriptBuffer[1], c.first);
    EXPECT_EQ(state().ScriptBuffer[2], c.second);
    EXPECT_EQ(state().ScriptBuffer[1500], "line 1500");
  }
  // What is read is still bounded: first lines that are too long are refused.
  fs::resize_file((WriteFile(dir() / "LONG.ZEL", "x"), dir() / "LONG.ZEL"), zel::kMaxReadFileBytes + 1);
  // The file is one letter and then zero bytes, with no line end to stop the reading before the
  // limit.
  Load("LONG.ZEL");
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
  EXPECT_EQ(state().lesson_open_failure, zel::failure::kOutOfMemory);
}

TEST_F(LessonLoading, ContinuationJoinsOneLinePerFetch) {
  WriteDosLines(dir() / "C.ZEL", {"abc &", "def", "a&", "b&", "c", "x&"});
  Load("C.ZEL");
  // Only one following line is joined, so "a&" takes in "b&" and keeps that line's "&". On the
  // last line there is nothing to join and the "&" is dropped.
  EXPECT_EQ(FetchAll(), (std::vector<std::string>{"abc def", "ab&", "c", "x"}));
  // Past the last line the fetch gives ".end" and the cursor stays.
  int cursor = state().LineCursor;
  zel::FetchLine(state());
  EXPECT_EQ(state().CurrentLine, ".end");
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
  EXPECT_EQ(state().LineCursor, cursor);
}

TEST_F(LessonLoading, EncodedFilesDecodeWithTheirKey) {
  const std::vector<std::string> lines = {"Hello, world!", "-----", "@GOT:END", "  indented ~"};
  for (int key : {0, 1, 77, 252}) {
    WriteEncoded("E.ZEL", key, lines);
    Load("E.ZEL");
    EXPECT_EQ(state().LessonLocked, 1) << key;
    EXPECT_EQ(state().LineKey, key);
    // No line here ends in "&", so the fetches match the written lines one for one.
    EXPECT_EQ(FetchAll(), lines) << "key " << key;
  }
}

TEST_F(LessonLoading, AnEncodedFileWithKeyZeroLoadsLikeThePlainFile) {
  WriteEncoded("E.ZEL", 0, {"one", "two"});
  WriteDosLines(dir() / "P.ZEL", {"one", "two"});
  Load("E.ZEL");
  // Fetched before the second Load, which replaces the lines in the shared state.
  auto encoded = FetchAll();
  Load("P.ZEL");
  EXPECT_EQ(encoded, FetchAll());
}

// The literal is split after \xFE because the hex escape would otherwise take in the digits that
// follow. Those eight digits fill columns 2 to 9, which puts "xyz" at column 10.
TEST_F(LessonLoading, AGarbageHeaderNumberGivesKeyMinusTheOffset) {
  // Column 10 on holds no number: the number read is 0, so the key is -1000.
  WriteFile(dir() / "G.ZEL", "\xFE" "12345678xyz\r\nABC\r\n");
  Load("G.ZEL");
  EXPECT_EQ(state().LessonLocked, 1);
  EXPECT_EQ(state().LineKey, -1000);
  EXPECT_EQ(state().LineCount, 1);  // decoded somehow, but loaded without a crash
}

TEST_F(LessonLoading, BadFilesLoadWithoutCrashing) {
  struct Case {
    const char* name;
    std::string content;
    // The CR in the binary content makes two lines of it. Its length is given explicitly because
    // it starts with a zero byte, which would end a C string at once.
    int lines;
  } cases[] = {
      {"EMPTY.ZEL", "", 0},
      {"BINARY.ZEL", std::string("\x00\x01\xFF\xFE\r\x1B[2J\x00", 9) + std::string(300, '\x07'), 2},
      {"ONELINE.ZEL", std::string(100000, 'q'), 1},
  };
  for (const auto& c : cases) {
    WriteFile(dir() / c.name, c.content);
    Load(c.name);
    EXPECT_EQ(state().StatusFlag, zel::kStatusOk) << c.name;
    EXPECT_EQ(state().LineCount, c.lines) << c.name;
    for (int i = 1; i <= state().LineCount; ++i) EXPECT_LE(state().ScriptBuffer[i].size(), 79u);
  }
}

TEST_F(LessonLoading, AMissingFileCannotBeOpened) {
  Load("NOSUCH.ZEL");
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
  EXPECT_EQ(state().LineCount, 0);
}

// One read takes in as many continued lines as follow, unlike a lesson fetch, which joins one. A
// "&" on the last line stays in the text here.
TEST_F(LessonLoading, UsedFilesJoinEveryContinuation) {
  WriteDosLines(dir() / "U.ZEL", {"a&", "b&", "c", "last&"});
  state().used_file = state().platform.OpenText("U.ZEL");
  zel::ReadUsedFileLine(state());
  EXPECT_EQ(state().CurrentLine, "abc");
  zel::ReadUsedFileLine(state());
  EXPECT_EQ(state().CurrentLine, "last&");
  EXPECT_TRUE(zel::UsedFileAtEnd(state()));
}

class StartUp : public RunnerFixture {};

TEST_F(StartUp, AMissingLessonShowsItsNameOnTheBottomRowThenEnds) {
  Boot();
  state().CommandTail = "algebra";
  EXPECT_THROW(zel::RunStartup(state()), zel::ProgramExit);
  ASSERT_EQ(trace_.size(), 1u);
  EXPECT_EQ(trace_[0], "play p2p2a64");
  // The screen is taken as it was when the sound played, because by the time the exit is caught it
  // has been cleared.
  std::string at_sound = screens_at_trace_[0];
  ZelRun view;
  view.screen = at_sound;
  EXPECT_EQ(view.Row(25), std::string(39, ' ') + "File ALGEBRA.ZEL not found");
  EXPECT_FALSE(console().screen().cursor_visible());
  EXPECT_EQ(Row(25), "");  // leaving the runner clears the screen
}

TEST_F(StartUp, TheCommandTailFindsTheLessonWithoutRegardToCase) {
  Boot();
  WriteDosLines(dir() / "algebra.zel", {"x"});
  state().CommandTail = "  algebra";
  EXPECT_THROW(zel::RunStartup(state()), zel::ProgramExit);
  // A lesson that is found also ends in ProgramExit, so the missing sound and the line count are
  // what tell the two outcomes apart.
  EXPECT_TRUE(trace_.empty());
  EXPECT_EQ(state().LessonFileName, "ALGEBRA.ZEL");
  EXPECT_EQ(state().LineCount, 1);
}

// The ".ZEL" ending is added only to a name without an extension; the name is still put in
// capitals.
TEST_F(StartUp, ANameWithAnExtensionKeepsIt) {
  Boot();
  WriteDosLines(dir() / "ALGEBRA.TXT", {"x"});
  state().CommandTail = "algebra.txt";
  EXPECT_THROW(zel::RunStartup(state()), zel::ProgramExit);
  EXPECT_EQ(state().LessonFileName, "ALGEBRA.TXT");
  EXPECT_EQ(state().LineCount, 1);
}

}  // namespace
}  // namespace zeltest
