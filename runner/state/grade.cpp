/*
 * Keeps one result per question in a table that starts over when full, and works out the grade by
 * recounting it.
 */
#include "runner/state/grade.h"

#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"

namespace zel {

void LogQuestion(RunnerState& s) {
  // Question 257 goes into entry 1 and the count restarts there, so the older results leave the
  // grade.
  if (++s.QuestionsAsked > kTryLogCapacity) s.QuestionsAsked = 1;
  s.TryLog[s.QuestionsAsked] = s.LastRightTry;
}

Grade ComputeGrade(RunnerState& s) {
  s.WrongCount = 0;
  for (int i = 1; i <= s.QuestionsAsked; ++i) {
    if (s.TryLog[i] == 0) ++s.WrongCount;
  }
  s.RightCount = s.QuestionsAsked - s.WrongCount;
  const double percent =
      s.QuestionsAsked == 0 ? 0.0 : static_cast<double>(s.RightCount) / s.QuestionsAsked * 100;
  // For example, 1 right of 8 is 12.5, kept here as 12.
  s.GradePercent = RoundedInteger(percent);
  return Grade{.RightCount = s.RightCount,
               .WrongCount = s.WrongCount,
               .GradePercent = s.GradePercent,
               .Percentage = PercentageRight(s.RightCount, s.QuestionsAsked)};
}

float PercentageRight(int right, int asked) {
  if (asked == 0) return 0;
  return static_cast<float>(static_cast<double>(right) / asked * 100);
}

}  // namespace zel
