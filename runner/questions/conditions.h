// Conditions, options, the stop command and student information.
#pragma once

namespace zel {

struct RunnerState;

// "@STO": an optional grade report, then the end of the lesson through the
// end-of-lesson sequence; returns only when that sequence hands a command back in
// `CurrentLine` and `CommandWord` for the dispatcher to carry out.
void StopCommand(RunnerState& s);
// "@IF ": sets `TargetLabel` and, when the condition holds, `JumpPending`.
void IfCommand(RunnerState& s);
// "@OPT": Esc on or off, the label Esc goes to, and no editing after the run.
void OptionsCommand(RunnerState& s);

}  // namespace zel
