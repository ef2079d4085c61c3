#include "runner/questions/scoring.h"

#include "runner/core/runner_state.h"

namespace zel {

// Questions are not asked yet, so nothing is logged.
Grade ComputeGrade(RunnerState&) { return Grade{}; }
void GradeReport(RunnerState&) {}

}  // namespace zel
