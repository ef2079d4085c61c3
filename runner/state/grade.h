// The grade of the questions asked so far, from the try log: what the grade report
// prints and the information field that names the percentage.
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

// The percentage of right answers: the division first, in floating point, then the
// result held in single precision. No question asked is 0 per cent.
float PercentageRight(int right, int asked);

}  // namespace zel
