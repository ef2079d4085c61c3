// The dispatcher of "@" command lines, and the label search that jumps use.
#pragma once

namespace zel {

struct RunnerState;

// Carries out the "@" line in `CurrentLine`, whose first four characters are in
// `CommandWord`.
void DispatchCommand(RunnerState& s);

// Scans forward from the line cursor for the label line of `TargetLabel`; at the end
// of the lines without finding it sets `EndOfLesson`.
void SearchLabel(RunnerState& s);

}  // namespace zel
