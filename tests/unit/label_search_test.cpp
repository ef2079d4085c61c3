// Jumps to labels in the script buffer: the search stops where reading line by line
// from the cursor would, lines ending in "&" taking the next line with them.
#include <gtest/gtest.h>

#include "runner/script/lesson_loader.h"
#include "runner/state/runner_state.h"
#include "runner/interpreter/command_dispatch.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

class LabelSearch : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }

  void Load(const std::vector<std::string>& lines) {
    WriteDosLines(dir() / "L.ZEL", lines);
    state().LessonFileName = "L.ZEL";
    state().LineCount = 0;
    zel::OpenLesson(state());
    zel::ClearScriptBuffer(state());
    zel::LoadLessonLines(state());
    state().LastLine = state().LineCount;
  }

  void Search(int cursor, const std::string& label) {
    state().LineCursor = cursor;
    state().EndOfLesson = 0;
    state().TargetLabel = label;
    zel::SearchLabel(state());
  }
};

struct SearchCase {
  int cursor;
  const char* label;
  int next_cursor;       // 0: the end of the script is reached
  const char* line;      // the label line taken
};

TEST_F(LabelSearch, StopsWhereReadingLineByLineStops) {
  Load({"@LAB:A", "x&", "@LAB:A", "@lab:b  ", "@LAB:A&", "@LAB:C", "@LAB:A", "@LAB: C"});
  const SearchCase cases[] = {
      {1, "A", 2, "@LAB:A"},
      {2, "A", 8, "@LAB:A"},  // line 3 is joined to line 2, line 5 names "A@LAB:C"
      {3, "A", 4, "@LAB:A"},
      {1, "B", 5, "@LAB:B"},
      {1, "A@LAB:C", 7, "@LAB:A@LAB:C"},
      {6, "C", 7, "@LAB:C"},
      {1, "C", 0, ""},  // line 6 is only ever taken with line 5; " C" is another name
      {8, "A", 0, ""},
  };
  for (const SearchCase& c : cases) {
    Search(c.cursor, c.label);
    if (c.next_cursor == 0) {
      EXPECT_EQ(state().EndOfLesson, 1) << c.cursor << " " << c.label;
      continue;
    }
    EXPECT_EQ(state().EndOfLesson, 0) << c.cursor << " " << c.label;
    EXPECT_EQ(state().LineCursor, c.next_cursor) << c.cursor << " " << c.label;
    EXPECT_EQ(state().CurrentLine, c.line) << c.cursor << " " << c.label;
  }
}

TEST_F(LabelSearch, ALessonLoadedAfterAJumpIsSearchedAsItIsNow) {
  Load({"@LAB:A", "@LAB:B", "text"});
  Search(1, "B");
  EXPECT_EQ(state().LineCursor, 3);
  Load({"@LAB:B", "text", "@LAB:A"});
  Search(1, "B");
  EXPECT_EQ(state().LineCursor, 2);
  Search(2, "A");
  EXPECT_EQ(state().LineCursor, 4);
}

}  // namespace
}  // namespace zeltest
