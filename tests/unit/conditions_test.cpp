#include "runner/questions/conditions.h"

#include <gtest/gtest.h>

#include "runner/core/failure.h"
#include "runner/questions/scoring.h"
#include "runner/text/info_fields.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

class Conditions : public RunnerFixture {
 protected:
  void SetUp() override { Boot(); }

  // Logs `asked` questions of which the first `right` were answered right.
  void Grade(int right, int asked) {
    state().QuestionsAsked = 0;
    for (int i = 0; i < asked; ++i) {
      state().LastRightTry = i < right ? 1 : 0;
      zel::LogQuestion(state());
    }
  }
};

TEST_F(Conditions, IfJumpsOnTheFirstConditionWordOfTheWholeLine) {
  struct Case {
    const char* line;
    int last_right_try;
    int right, asked;  // the questions logged for the grade
    int jump;
  } cases[] = {
      // RIGHT: right at the first try only.
      {"@IF RIGHT :AGAIN", 1, 0, 0, 1},
      {"@IF RIGHT :AGAIN", 2, 0, 0, 0},
      // Without RIGHT or GRADE: not answered right at all.
      {"@IF WRONG :AGAIN", 2, 0, 0, 0},
      {"@IF WRONG :AGAIN", 0, 0, 0, 1},
      {"@IF :HELP", 0, 0, 0, 1},
      {"@IF :HELP", 1, 0, 0, 0},
      // A label holding RIGHT makes it a RIGHT test.
      {"@IF WRONG :RIGHTSIDE", 0, 0, 0, 0},
      {"@IF WRONG :RIGHTSIDE", 1, 0, 0, 1},
      // RIGHT is tested before GRADE.
      {"@IF GRADE > 50 :RIGHTS", 1, 0, 10, 1},
      // GRADE with ">" or "<" and the limit after the first of them.
      {"@IF GRADE > 70 :PASS", 0, 71, 100, 1},
      {"@IF GRADE > 70 :PASS", 0, 7, 10, 0},
      {"@IF GRADE >= 70 :PASS", 0, 1, 10, 1},  // the limit is read from "= 70", which is 0
      {"@IF GRADE >= 70 :PASS", 0, 0, 10, 0},
      {"@IF GRADE < 50 :LOW", 0, 4, 10, 1},
      {"@IF GRADE < 50 :LOW", 0, 5, 10, 0},
      {"@IF GRADE < 50.5 :LOW", 0, 1, 2, 0},  // 50.5 rounds to the even 50
      {"@IF GRADE > 62 :UP", 0, 5, 8, 0},     // 62.5 per cent is a grade of 62
      // With nothing logged the grade is 0.
      {"@IF GRADE < 1 :NONE", 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    Grade(c.right, c.asked);
    state().LastRightTry = c.last_right_try;
    state().JumpPending = 1;
    state().CurrentLine = c.line;
    zel::IfCommand(state());
    EXPECT_EQ(state().JumpPending, c.jump)
        << c.line << " after try " << c.last_right_try << ", " << c.right << " of " << c.asked;
  }
}

TEST_F(Conditions, IfTakesTheLabelAsItStands) {
  state().LastRightTry = 1;
  state().CurrentLine = "@IF RIGHT :DONE ";
  zel::IfCommand(state());
  EXPECT_EQ(state().TargetLabel, "DONE ");
  EXPECT_EQ(state().JumpPending, 1);

  // Without a colon there is no label and no jump, whatever the condition.
  state().TargetLabel = "KEPT";
  state().CurrentLine = "@IF RIGHT";
  zel::IfCommand(state());
  EXPECT_EQ(state().TargetLabel, "KEPT");
  EXPECT_EQ(state().JumpPending, 0);
}

TEST_F(Conditions, IfGradeLimitOutsideSixteenBitsOverflows) {
  state().CurrentLine = "@IF GRADE > 40000 :X";
  try {
    zel::IfCommand(state());
    ADD_FAILURE() << "no failure";
  } catch (const zel::RunFailure& f) {
    EXPECT_EQ(f.number(), zel::failure::kOverflow);
  }
}

TEST_F(Conditions, OptionsSetEscAndEditing) {
  struct Case {
    const char* line;
    int esc_enabled;
    const char* esc_label;
    int no_edit;
  } cases[] = {
      {"@OPT NOESCAPE", 0, "OLD", 0},
      {"@OPT ESCAPE", 1, "OLD", 0},
      {"@OPT ESCAPE:MENU2", 1, "MENU2", 0},
      {"@OPTIONS ESCAPE:MENU2 NOEDIT", 1, "MENU2", 1},
      {"@OPT NOESCAPE:MENU3", 0, "MENU3", 0},  // NOESCAPE holds ESCAPE: too
      {"@OPT ESCAPE:", 1, "", 0},
      {"@OPT NOEDIT", 0, "OLD", 1},
      {"@OPT", 0, "OLD", 0},
  };
  for (const auto& c : cases) {
    state().EscEnabled = 0;
    state().EscLabel = "OLD";
    state().NoEdit = 0;
    state().CurrentLine = c.line;
    zel::OptionsCommand(state());
    EXPECT_EQ(state().EscEnabled, c.esc_enabled) << c.line;
    EXPECT_EQ(state().EscLabel, c.esc_label) << c.line;
    EXPECT_EQ(state().NoEdit, c.no_edit) << c.line;
  }
}

TEST_F(Conditions, InfSetsOnlySlotsOneToTen) {
  struct Case {
    const char* line;
    int slot;  // 0: no slot changes
    const char* text;
  } cases[] = {
      {".INF 2 =:GROUP A", 2, "GROUP A"},
      {".INF 2.5 =:EVEN", 2, "EVEN"},  // halves go to the even slot
      {".INF 10 =:(*Kept*) as is", 10, "(*Kept*) as is"},
      {".INF 3 =:", 3, ""},
      {".INF 11 =:X", 0, ""},
      {".INF 0 =:X", 0, ""},
      {".INF 0.4 =:X", 0, ""},
      {".INF 99999 =:X", 0, ""},  // far outside the slots: no slot, and no overflow
      {".INF -3 =:X", 0, ""},
      {".INF=:X", 0, ""},         // no blank
      {".INF 0 (*Name*)", 0, ""},
      {".INF 4 (**)", 0, ""},     // an empty prompt asks nothing
  };
  for (const auto& c : cases) {
    state().InfoField = {};
    state().InfoFieldSet = {};
    state().CurrentLine = c.line;
    zel::InfCommand(state());
    for (int n = 1; n <= 10; ++n) {
      EXPECT_EQ(state().InfoFieldSet[n], n == c.slot ? 1 : 0) << c.line << " slot " << n;
      EXPECT_EQ(state().InfoField[n], n == c.slot ? c.text : "") << c.line << " slot " << n;
    }
  }
}

}  // namespace
}  // namespace zeltest
