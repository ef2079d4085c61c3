// Printing a text line of the script.
#pragma once

namespace zel {

struct RunnerState;

// Prints `CurrentLine` at the cursor, with a line break unless `NoNewline` is set
// (which it clears).
void PrintTextLine(RunnerState& s);

}  // namespace zel
