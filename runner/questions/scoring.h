// Scoring of the questions asked: the try log, the right and wrong counts and the
// percentage, and the grade report on the screen or into a file.
#pragma once

namespace zel {

struct RunnerState;

// How many questions the try log holds before it starts again at 1.
inline constexpr int kTryLogCapacity = 256;

struct Grade {
  int RightCount = 0;
  int WrongCount = 0;
  // The percentage as a whole number, halves to the even neighbour.
  int GradePercent = 0;
  // The percentage as the report prints it: single precision, not made whole.
  float Percentage = 0;
};

// Logs the question just asked with its `LastRightTry`.
void LogQuestion(RunnerState& s);

// The grade of the questions logged so far, also left in `WrongCount`, `RightCount`
// and `GradePercent`; 0 right of 0 is a grade of 0.
Grade ComputeGrade(RunnerState& s);

// "@GRA" (and "@STO" with "GRADE"): the grade report of `CurrentLine`'s options
// "FILE=", "SCREEN" and "SUMMARY", on the screen, into the file on the result channel,
// or both. A file that cannot be opened or written is a run-time failure.
void GradeReport(RunnerState& s);

}  // namespace zel
