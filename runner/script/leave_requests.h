// How the commands ask for the lesson to end. A jump that a "GO:" label or the menu
// turns the request into is handed back here; every other ending unwinds as one of the
// requests of core/run_end.h to the end-of-lesson module at the top.
#pragma once

#include <string>

namespace zel {

struct RunnerState;

// The jump a leave request turns into: dispatched like a "@GOBACK" line.
std::string GobackLine(const std::string& label);

// Abandons the lesson. With a "GO:" label in force it only sets `CurrentLine` to the
// jump and returns; otherwise the lesson is left (`LessonLeft`).
void LeaveLesson(RunnerState& s);

// How the end-of-lesson sequence was entered.
enum class EndEntry { FromLoop, FromStopCommand };

// Ends the lesson. Returns only when it hands a command back (`CommandWord` "@MEN" or
// "@GOB"); the stop command then carries it out.
void EndOfLessonSequence(RunnerState& s, EndEntry entry);

}  // namespace zel
