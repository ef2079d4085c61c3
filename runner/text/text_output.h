// Printing a text line of the script.
#pragma once

#include <string>

namespace zel {

struct RunnerState;

// Prints `CurrentLine` at the cursor, its field codes resolved, with a line break
// unless `NoNewline` is set (which it clears).
void PrintTextLine(RunnerState& s);

// The line with its leading field codes "(.INF n)" replaced, up to the first code that
// is not a field code or cannot be resolved.
std::string ResolveFieldCodes(RunnerState& s, std::string line);

}  // namespace zel
