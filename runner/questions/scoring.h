// Scoring of the questions asked: the right and wrong counts and the percentage.
#pragma once

namespace zel {

struct RunnerState;

struct Grade {
  int RightCount = 0;
  int WrongCount = 0;
  double GradePercent = 0;
};

// Logs the question just asked with its `LastRightTry`.
void LogQuestion(RunnerState& s);

// The grade of the questions logged so far; 0 right of 0 is a grade of 0.
Grade ComputeGrade(RunnerState& s);

// "@GRA": the grade report on the screen or into a file.
void GradeReport(RunnerState& s);

}  // namespace zel
