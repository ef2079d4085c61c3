// Scoring of the questions asked: the try log, the right and wrong counts and the
// percentage, and the grade report on the screen or into a file.
#pragma once

#include "runner/state/grade.h"

namespace zel {

struct RunnerState;

// "@GRA" (and "@STO" with "GRADE"): the grade report of `CurrentLine`'s options
// "FILE=", "SCREEN" and "SUMMARY", on the screen, into the file on the result channel,
// or both. A file that cannot be opened or written is a run-time failure.
void GradeReport(RunnerState& s);

}  // namespace zel
