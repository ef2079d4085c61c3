// Conditions, options, the stop command and student information.
#pragma once

#include <string>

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

// The text after the word of `word_length` characters at `word_at` up to the next blank
// or the end of the line: the label of "ESCAPE:" and of "GO:".
std::string WordAfter(const std::string& line, std::size_t word_at, std::size_t word_length);

}  // namespace zel
