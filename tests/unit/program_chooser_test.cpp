// The program chooser: which entries it lists and where, which answers it takes, and
// the name it leaves for the lesson to be loaded.
#include <gtest/gtest.h>

#include <cstdio>

#include "runner/text/program_chooser.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

// A row of the list: the entries at columns 1, 20, 40 and 60.
std::string EntryRow(const std::vector<std::string>& entries) {
  const std::size_t columns[] = {1, 20, 40, 60};
  std::string row;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    row.resize(columns[i] - 1, ' ');
    row += entries[i];
  }
  return row;
}

class ProgramChooser : public RunnerFixture {
 protected:
  void Lessons(const std::vector<std::string>& names, const std::filesystem::path& folder = {}) {
    std::filesystem::create_directories(dir() / folder);
    for (const auto& name : names) WriteDosLines(dir() / folder / name, {"x"});
  }

  // Runs the chooser with the keys typed; false when it still waited as they ran out.
  bool Choose(const std::string& keys, int no_edit = 0, int locked = 0,
              const std::string& prefix = "") {
    Boot(keys);
    state().NoEdit = no_edit;
    state().LessonLocked = locked;
    state().PathPrefix = prefix;
    state().LessonFileName = "BEFORE.ZEL";
    state().StatusFlag = 7;
    prompts_ = 0;
    console().SetWaitObserver([this](std::string_view what) { prompts_ += what == "menu"; });
    try {
      zel::ProgramChooser(state());
    } catch (const pc::InputExhausted&) {
      return false;
    }
    return true;
  }

  // How often the chooser asked for a line: a choice or a name.
  int prompts_ = 0;
};

TEST_F(ProgramChooser, ListsTheFilesInCharacterCodeOrderFourToARow) {
  // Letter case does not matter to the search, but does to the order.
  Lessons({"b.zel", "algebra.ZEL", "ALGEBRA.zel", "Zoo.Zel", "NOTES.TXT", "LONGER.NAME.ZEL"});
  std::filesystem::create_directories(dir() / "FOLDER.ZEL");
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(Row(2), "Choose program to use:");
  EXPECT_EQ(Row(4),
            EntryRow({" 1 )ALGEBRA", " 2 )LONGER", " 3 )Zoo", " 4 )algebra"}));
  EXPECT_EQ(Row(5),
            EntryRow({" 5 )b", " 6 )End", " 7 )Enter by name", " 8 )Edit"}));
  // Four entries fill the row, so a blank row comes before the question.
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(7), "Enter choice, Press Enter:");
  // The list stands white on blue.
  EXPECT_EQ(console().screen().cell(1, 1).attr, 0x1F);
  EXPECT_EQ(console().screen().cell(25, 80).attr, 0x1F);
}

TEST_F(ProgramChooser, WithoutLessonFilesOnlyTheMenuEntriesRemain) {
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(Row(4), EntryRow({" 1 )End", " 2 )Enter by name", " 3 )Edit"}));
  EXPECT_EQ(Row(5), "Enter choice, Press Enter:");
  // Without editing only End is shown.
  for (auto [no_edit, locked] : {std::pair{1, 0}, std::pair{0, 1}}) {
    EXPECT_FALSE(Choose("", no_edit, locked));
    EXPECT_EQ(Row(4), EntryRow({" 1 )End"}));
    EXPECT_EQ(Row(5), "Enter choice, Press Enter:");
  }
}

TEST_F(ProgramChooser, EightyFilesAtMostAndEndFollowsThem) {
  std::vector<std::string> names;
  for (int i = 1; i <= 85; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "L%02d.ZEL", i);
    names.push_back(name);
  }
  Lessons(names);
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(Row(23), EntryRow({" 77 )L77", " 78 )L78", " 79 )L79", " 80 )L80"}));
  EXPECT_EQ(Row(24), EntryRow({" 81 )End", " 82 )Enter by name", " 83 )Edit"}));
  EXPECT_TRUE(Choose("81{ENTER}"));
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
  EXPECT_TRUE(Choose("80{ENTER}"));
  EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
  EXPECT_EQ(state().LessonFileName, "L80.ZEL");
}

TEST_F(ProgramChooser, AnswersAreRoundedAndOnlyShownNumbersAccepted) {
  Lessons({"A.ZEL", "B.ZEL", "C.ZEL"});  // 4 End, 5 Enter by name, 6 Edit.
  struct Case {
    const char* keys;
    int no_edit;
    int status;
    std::string file;  // when a lesson was chosen
    int prompts;
  };
  const Case cases[] = {
      {"2.6{ENTER}", 0, zel::kStatusOk, "C.ZEL", 1},
      {"1abc{ENTER}", 0, zel::kStatusOk, "A.ZEL", 1},
      {"  2{ENTER}", 0, zel::kStatusOk, "B.ZEL", 1},
      {"4{ENTER}", 0, zel::kStatusFailed, "", 1},
      {"6{ENTER}", 0, zel::kStatusChooserLeft, "", 1},
      // Letters, 0, negative, too large, and halves rounded to an even 0 or 4.
      {"x{ENTER}0{ENTER}-1{ENTER}7{ENTER}99999{ENTER}.5{ENTER}1.5{ENTER}", 0, zel::kStatusOk, "B.ZEL", 7},
      {"3.5{ENTER}", 0, zel::kStatusFailed, "", 1},
      // Without editing, the numbers of Enter by name and Edit. are not choices.
      {"5{ENTER}6{ENTER}3{ENTER}", 1, zel::kStatusOk, "C.ZEL", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(Choose(c.keys, c.no_edit));
    EXPECT_EQ(state().StatusFlag, c.status);
    EXPECT_EQ(state().LessonFileName, c.file.empty() ? "BEFORE.ZEL" : c.file);
    EXPECT_EQ(prompts_, c.prompts);
  }
}

TEST_F(ProgramChooser, ANameWithoutADriveColonGetsThePrefix) {
  Lessons({"ALGEBRA.ZEL"}, "LESSONS");
  struct Case {
    const char* keys;
    std::string file;
  };
  const Case cases[] = {
      {"1{ENTER}", "LESSONS\\ALGEBRA.ZEL"},
      {"3{ENTER}A:TEST{ENTER}", "A:TEST.ZEL"},
      {"3{ENTER}Sub\\Lesson{ENTER}", "LESSONS\\Sub\\Lesson.ZEL"},
      {"3{ENTER}notes.txt{ENTER}", "LESSONS\\notes.txt"},
      {"3{ENTER}{ENTER}", "LESSONS\\.ZEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(Choose(c.keys, 0, 0, "LESSONS\\"));
    EXPECT_EQ(state().StatusFlag, zel::kStatusOk);
    EXPECT_EQ(state().LessonFileName, c.file);
  }
  // The files of the prefix are listed, without it.
  EXPECT_FALSE(Choose("", 0, 0, "LESSONS\\"));
  EXPECT_EQ(Row(4), EntryRow({" 1 )ALGEBRA", " 2 )End", " 3 )Enter by name", " 4 )Edit"}));
}

TEST_F(ProgramChooser, LeavesTheScreenClearedInTheChooserColours) {
  Lessons({"A.ZEL"});
  Boot("1{ENTER}");
  state().chooser_foreground = 14;
  state().chooser_background = 1;
  state().ScreenWidth = 40;
  zel::ProgramChooser(state());
  EXPECT_EQ(Screen(), std::string(25, '\n'));
  EXPECT_EQ(console().screen().cell(13, 40).attr, 0x1E);
  EXPECT_EQ(console().screen().width_cols(), 80);
  EXPECT_EQ(state().ScreenWidth, 80);
}

TEST_F(ProgramChooser, NamesLongerThanTheirPlaceAreCut) {
  Lessons({"A.ZEL", "B.ZEL", "C.ZEL", "AN_EXTREMELY_LONG_LESSON_NAME.ZEL"});
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(Row(4),
            EntryRow({" 1 )A", " 2 )AN_EXTREMELY_LON", " 3 )B", " 4 )C"}));
  // The entry in the last column keeps to its row.
  Lessons({"D.ZEL", "E.ZEL", "F.ZEL", "ZZ_EXTREMELY_LONG_LESSON_NAME.ZEL"});
  EXPECT_FALSE(Choose(""));
  EXPECT_EQ(Row(5), EntryRow({" 5 )D", " 6 )E", " 7 )F", " 8 )ZZ_EXTREMELY_LONG"}));
  EXPECT_EQ(Row(6), EntryRow({" 9 )End", " 10 )Enter by name", " 11 )Edit"}));
}

}  // namespace
}  // namespace zeltest
