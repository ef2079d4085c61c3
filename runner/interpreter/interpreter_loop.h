// The interpreter loop: one pass per script line, watching Esc and the requests that
// waiting steps leave, and the ways a lesson ends.
#pragma once

namespace zel {

struct RunnerState;

// Starts the lesson in the script buffer and interprets it; returns when the run is to
// end. A failure the lesson does not catch and the requests that end the lesson unwind
// out of it to the end-of-lesson module.
void RunLesson(RunnerState& s);

// Resets the interpreter state for a newly loaded lesson.
void LessonStart(RunnerState& s);

}  // namespace zel
