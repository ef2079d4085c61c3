// The interpreter loop: one pass per script line, watching Esc and the requests that
// waiting steps leave, and the ways a lesson ends.
#pragma once

namespace zel {

struct RunnerState;

// Starts the lesson in the script buffer and interprets it; returns when the run is to
// end.
void RunLesson(RunnerState& s);

// Resets the interpreter state for a newly loaded lesson.
void LessonStart(RunnerState& s);

// Abandons the lesson. With a "GO:" label in force it only sets `CurrentLine` to the
// jump and returns; otherwise the run ends.
void LeaveLesson(RunnerState& s);

// How the end-of-lesson sequence was entered.
enum class EndEntry { FromLoop, FromStopCommand };

// Ends the lesson. Returns only when it hands a command back (`CommandWord` "@MEN" or
// "@GOB"); the stop command then carries it out.
void EndOfLessonSequence(RunnerState& s, EndEntry entry);

// The end-of-lesson sequence from the point where the lesson trap joins it.
[[noreturn]] void EndOfLessonAfterTrap(RunnerState& s);

}  // namespace zel
