#include "runner/questions/conditions.h"

#include "runner/core/runner_state.h"
#include "runner/interpreter/interpreter_loop.h"

namespace zel {

// These commands come with the question engine. Until then the stop command ends the
// lesson and the others do nothing.
void StopCommand(RunnerState& s) { EndOfLessonSequence(s, EndEntry::FromStopCommand); }
void IfCommand(RunnerState&) {}
void OptionsCommand(RunnerState&) {}
void InfCommand(RunnerState&) {}

}  // namespace zel
