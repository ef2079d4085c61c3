// Text the student typed (the last answer, a field filled in at the keyboard) goes into
// a line as data: it never makes the line a command, never adds a keyword and never
// becomes a file name or a command line. What the author wrote keeps its full effect,
// inline codes included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "runner/state/runner_state.h"
#include "runner/interpreter/interpreter_loop.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

class StudentText : public RunnerFixture {
 protected:
  // Runs `lines` as a lesson up to a pause after them, with `typed` as the last answer
  // and as field 1, which the student filled in.
  void RunLines(std::vector<std::string> lines, const std::string& typed) {
    Boot();
    zel::RunnerState& s = state();
    lines.push_back(".PAU (*END*)");
    for (std::size_t i = 0; i < lines.size(); ++i) s.ScriptBuffer[i + 1] = lines[i];
    s.LineCount = static_cast<int>(lines.size());
    s.LastAnswer = typed;
    s.InfoField[1] = typed;
    s.InfoFieldSet[1] = 1;
    s.InfoFieldTyped[1] = 1;
    try {
      zel::RunLesson(s);
      ADD_FAILURE() << "the lesson ended before its pause";
    } catch (const pc::InputExhausted&) {
    }
  }

  bool Ran() const {
    for (const std::string& event : trace_) {
      if (event.starts_with("run") || event.starts_with("shell") || event.starts_with("exec")) return true;
    }
    return false;
  }
  std::string File(const std::string& name) const {
    return fs::exists(dir() / name) ? ReadFile(dir() / name) : std::string("(none)");
  }
};

TEST_F(StudentText, TypedTextIsShownOrRecordedAsTyped) {
  struct Case {
    const char* typed;
    std::vector<std::string> lines;
    const char* shown;      // on the first row
    const char* file;       // the one file the lesson may write
    const char* recorded;   // what that file holds afterwards
  } cases[] = {
      // A line that the typed text begins is a text line.
      {"@SHE (*echo hi > PWNED*)", {"(.INF 1), welcome."}, "@SHE (*echo hi > PWNED*), welcome.", "", ""},
      {"@SHE (*echo hi > PWNED*)", {"(.)"}, "@SHE (*echo hi > PWNED*)", "", ""},
      {".REC FILE=PWNED (*x*)", {"(.INF 1)"}, ".REC FILE=PWNED (*x*)", "", ""},
      // Nor a box line: typed ".END" is a line of the box.
      {".END", {".BOX (*1,1*)", "(.)", "last", ".END"}, "", "", ""},
      // Codes in typed text are not read: they are shown as typed.
      {"(.CHR 64)SHE (*echo hi > PWNED*)", {"(.)"}, "(.CHR 64)SHE (*echo hi > PWNED*)", "", ""},
      {"(.INF 1)(.)", {"Hi (.INF 1)"}, "Hi (.INF 1)(.)", "", ""},
      // Typed text in a record is the record's text, never its keywords.
      {"x*) FILE=PWNED TIME (*", {".REC (*Q1 (.)*)"}, "", "ZEL-OUT.FIL", "Q1 x*) FILE=PWNED TIME (*\r\n"},
      {"TIME", {".REC FILE=OUT.TXT (*(.INF 1)*)"}, "", "OUT.TXT", "TIME\r\n"},
      // Typed text never completes a code the author began.
      {"64", {"(.CHR (.))SHE (*echo hi > PWNED*)"}, "(.CHR 64)SHE (*echo hi > PWNED*)", "", ""},
      // Nor does it become a file name or part of a command line.
      {"PWNED", {".REC FILE=(.INF 1) (*x*)"}, "", "(.INF", "x\r\n"},
      {"; echo hi > PWNED", {"@SHE (*true (.)*)"}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + std::string(" in ") + c.lines[0]);
    RunLines(c.lines, c.typed);
    EXPECT_FALSE(fs::exists(dir() / "PWNED"));
    if (c.shown[0] != '\0') {
      EXPECT_EQ(Row(1), c.shown);
    }
    if (c.file[0] != '\0') {
      EXPECT_EQ(File(c.file), c.recorded);
    }
    if (c.lines[0].starts_with(".BOX")) {
      EXPECT_NE(Screen().find(".END"), std::string::npos) << Screen();  // shown in the box
    }
    if (!c.lines[0].starts_with("@SHE")) {
      EXPECT_FALSE(Ran());
    }
    for (const auto& entry : fs::directory_iterator(dir().path())) fs::remove_all(entry.path());
  }
}

TEST_F(StudentText, WhatTheAuthorWroteKeepsItsFullEffect) {
  struct Case {
    std::vector<std::string> lines;
    const char* shown;
    const char* file;
    const char* recorded;
    const char* trace;  // the first trace line, when there must be one
  } cases[] = {
      // An author's character code may start a command.
      {{"(.CHR 64)SHE (*echo hi > AUTHOR*)"}, "", "AUTHOR", "hi\n", "run echo hi > AUTHOR"},
      {{"(.CHR 46)REC FILE=A.TXT TIME (*(.CHR 81)1 (.)*)"}, "", "A.TXT", "Q1 Maria 0 ;09:00:00\r\n", ""},
      // A field the author set is the author's text.
      {{".INF 2 =:SCORES.TXT", ".REC FILE=(.INF 2) (*ok*)"}, "", "SCORES.TXT", "ok\r\n", ""},
      // Shown text takes the typed text in, as text lines and shown parameters do.
      {{"Hello (.INF 1)!"}, "Hello Maria!", "", "", ""},
      {{".CEN (*[(.)]*)"}, "                                   [Maria]", "", "", ""},
      // The speech program takes its text as one argument, never as a command line.
      {{".TAL (*Hi (.INF 1)*)"}, "", "", "", "run ZELTALK (*Hi Maria*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    trace_.clear();
    RunLines(c.lines, "Maria");
    if (c.shown[0] != '\0') {
      EXPECT_EQ(Row(1), c.shown);
    }
    if (c.file[0] != '\0') {
      EXPECT_EQ(File(c.file), c.recorded);
    }
    if (c.trace[0] != '\0') {
      ASSERT_FALSE(trace_.empty());
      EXPECT_EQ(trace_[0], c.trace);
    }
    for (const auto& entry : fs::directory_iterator(dir().path())) fs::remove_all(entry.path());
  }
}

}  // namespace
}  // namespace zeltest
