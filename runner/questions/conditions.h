// Conditions, options, the stop command and student information.
#pragma once

namespace zel {

struct RunnerState;

// "@STO": ends the lesson through the end-of-lesson sequence; may hand a command back
// in `CommandWord` for the dispatcher to carry out.
void StopCommand(RunnerState& s);
// "@IF ": may set `TargetLabel` and `JumpPending`.
void IfCommand(RunnerState& s);
// "@OPT": Esc and editing options.
void OptionsCommand(RunnerState& s);
// ".INF": asks for, or sets, an information field.
void InfCommand(RunnerState& s);

}  // namespace zel
