#include "runner/questions/scoring.h"

#include "runner/core/runner_state.h"

namespace zel {

void LogQuestion(RunnerState& s) {
  if (++s.QuestionsAsked > 256) s.QuestionsAsked = 1;
  s.TryLog[s.QuestionsAsked] = s.LastRightTry;
}

// The grade report comes with the question engine.
Grade ComputeGrade(RunnerState&) { return Grade{}; }
void GradeReport(RunnerState&) {}

}  // namespace zel
