#include "runner/questions/scoring.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

class Scoring : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }

  // Logs questions answered right on the given tries (0: never right).
  void Log(std::initializer_list<int> tries) {
    for (int t : tries) {
      state().LastRightTry = t;
      zel::LogQuestion(state());
    }
  }
  void LogRightOf(int right, int asked) {
    for (int i = 0; i < asked; ++i) {
      state().LastRightTry = i < right ? 1 : 0;
      zel::LogQuestion(state());
    }
  }

  // The grade report of a "@GRA" line as the dispatcher hands it over.
  void Report(const std::string& line) {
    state().CurrentLine = line;
    zel::GradeReport(state());
  }

  // The student of the record example: two information fields, four questions right on
  // tries 1 and 2, missed, and right on try 1.
  void ExampleStudent() {
    state().InfoField[1] = "Student 12";
    state().InfoFieldSet[1] = 1;
    state().InfoField[2] = "Class B";
    state().InfoFieldSet[2] = 1;
    Log({1, 2, 0, 1});
  }

  void SetTime(int hours, int minutes, int seconds) {
    auto& clock = static_cast<pc::VirtualClock&>(console().mutable_clock());
    // Half a second into that second, so that no rounding of the sum falls short of it.
    clock.Advance(hours * 3600.0 + minutes * 60 + seconds + 0.5 - clock.SecondsSinceMidnight());
  }
};

TEST_F(Scoring, GradeRoundsHalvesToEvenAndKeepsTheSinglePrecisionPercentage) {
  struct Case {
    int right, asked;
    int percent;
    const char* percentage_text;
  } cases[] = {
      {1, 8, 12, " 12.5"},  {3, 8, 38, " 37.5"},     {5, 8, 62, " 62.5"},
      {2, 3, 67, " 66.66666"}, {1, 256, 0, " .390625"}, {4, 4, 100, " 100"},
      {0, 5, 0, " 0"},
      // With no question logged there is nothing to divide: 0 right of 0 is 0.
      {0, 0, 0, " 0"},
  };
  for (const auto& c : cases) {
    state().QuestionsAsked = 0;
    LogRightOf(c.right, c.asked);
    const zel::Grade grade = zel::ComputeGrade(state());
    SCOPED_TRACE(std::to_string(c.right) + " of " + std::to_string(c.asked));
    EXPECT_EQ(grade.RightCount, c.right);
    EXPECT_EQ(grade.WrongCount, c.asked - c.right);
    EXPECT_EQ(grade.GradePercent, c.percent);
    EXPECT_EQ(zel::NumberText(grade.Percentage), c.percentage_text);
    EXPECT_EQ(state().RightCount, c.right);
    EXPECT_EQ(state().WrongCount, c.asked - c.right);
    EXPECT_EQ(state().GradePercent, c.percent);
  }
}

TEST_F(Scoring, TheTwoHundredFiftySeventhQuestionStartsTheLogAgain) {
  LogRightOf(256, 256);
  EXPECT_EQ(state().QuestionsAsked, 256);
  Log({0});
  EXPECT_EQ(state().QuestionsAsked, 1);
  EXPECT_EQ(state().TryLog[1], 0);
  EXPECT_EQ(state().TryLog[2], 1);  // older entries stay, unread
  const zel::Grade grade = zel::ComputeGrade(state());
  EXPECT_EQ(grade.RightCount, 0);
  EXPECT_EQ(grade.WrongCount, 1);
}

TEST_F(Scoring, FileRecordIsTheTenLinesOfTheExampleByteForByte) {
  ExampleStudent();
  SetTime(14, 5, 9);
  WriteFile(dir() / "GRADES.TXT", "old record\r\n");
  Report("@GRA FILE=GRADES.TXT");
  state().ResultFile.reset();
  EXPECT_EQ(ReadFile(dir() / "GRADES.TXT"),
            "old record\r\n"
            "@@@@@@@\r\n"
            "     12-20-2026      14:05:09       2          4 \r\n"
            "\r\n"
            "Student 12\r\n"
            "Class B\r\n"
            "Q#: 1 TRY: 1 \r\n"
            "Q#: 2 TRY: 2 \r\n"
            "Q#: 3 TRY: 0 \r\n"
            "Q#: 4 TRY: 1 \r\n"
            "SUMMARY RIGHT: 3  of  4  =  75 %\r\n");
  // With FILE= and without SCREEN nothing goes to the screen.
  EXPECT_EQ(Screen().find_first_not_of(" \n"), std::string::npos) << Screen();
}

TEST_F(Scoring, EveryLineIsInTheFileAsSoonAsItIsWritten) {
  ExampleStudent();
  Report("@GRA FILE=GRADES.TXT");
  // The report leaves its file open on the result channel; what it wrote is there.
  ASSERT_NE(state().ResultFile, nullptr);
  EXPECT_NE(ReadFile(dir() / "GRADES.TXT").find("SUMMARY RIGHT: 3  of  4  =  75 %\r\n"),
            std::string::npos);
}

TEST_F(Scoring, ScreenFormShowsCountsAndPercentage) {
  ExampleStudent();
  Report("@GRA SUMMARY");  // SUMMARY alone still shows the screen lines
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), " 4  Questions asked.");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "You answered  3  correctly.");
  EXPECT_EQ(Row(5), "Your percentage score is  75 %");
  EXPECT_EQ(state().WrongCount, 1);
  EXPECT_EQ(state().RightCount, 3);
  EXPECT_FALSE(std::filesystem::exists(dir() / "ZEL-OUT.FIL"));
}

TEST_F(Scoring, SummaryRecordWithScreenAndNoQuestions) {
  state().InfoField[3] = "GROUP A";
  state().InfoFieldSet[3] = 1;
  SetTime(9, 5, 30);
  Report("@GRA FILE=grades.txt SUMMARY SCREEN");
  state().ResultFile.reset();
  EXPECT_EQ(ReadFile(dir() / "grades.txt"),
            "@@@@@@@\r\n"
            "     12-20-2026      09:05:30       1          0 \r\n"
            " SUMMARY\r\n"
            "GROUP A\r\n"
            "SUMMARY RIGHT: 0  of  0  =  0 %\r\n");
  EXPECT_EQ(Row(2), " 0  Questions asked.");
  EXPECT_EQ(Row(4), "You answered  0  correctly.");
  EXPECT_EQ(Row(5), "Your percentage score is  0 %");
}

TEST_F(Scoring, PercentagesThatAreNotWholeArePrintedAsTheyAre) {
  Log({1, 3, 0});
  Report("@GRA FILE=G.TXT SCREEN");
  state().ResultFile.reset();
  EXPECT_EQ(Row(5), "Your percentage score is  66.66666 %");
  const std::string file = ReadFile(dir() / "G.TXT");
  EXPECT_NE(file.find("SUMMARY RIGHT: 2  of  3  =  66.66666 %\r\n"), std::string::npos) << file;
}

TEST_F(Scoring, FileThatCannotBeOpenedIsARunTimeFailure) {
  std::filesystem::create_directory(dir() / "FOLDER");
  struct Case {
    const char* line;
    int failure;
  } cases[] = {
      {"@GRA FILE=NOWHERE\\G.TXT", zel::failure::kPathNotFound},
      {"@GRA FILE=FOLDER", zel::failure::kPathFileAccessError},
      {"@GRA FILE= SCREEN", zel::failure::kBadFileName},
  };
  for (const auto& c : cases) {
    try {
      Report(c.line);
      ADD_FAILURE() << c.line << " did not fail";
    } catch (const zel::RunFailure& f) {
      EXPECT_EQ(f.number(), c.failure) << c.line;
    }
  }
}

}  // namespace
}  // namespace zeltest
