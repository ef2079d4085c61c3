// Printing a text line of the script.
#pragma once

#include <string>

#include "runner/text/inline_markup.h"

namespace zel {

struct RunnerState;

// Prints `CurrentLine` at the cursor, its field codes resolved, with a line break
// unless `NoNewline` is set (which it clears). `marks` tells which bytes the student
// typed; no code is read in them.
void PrintTextLine(RunnerState& s, StudentMarks marks = {});

// The line with its leading field codes "(.INF n)" replaced, up to the first code that
// is not a field code or cannot be resolved.
std::string ResolveFieldCodes(RunnerState& s, std::string line, StudentMarks marks = {});

// A command's text that is shown to the student: every code replaced, the student's
// text as data. Commands that take their parameter as a name, a command line or
// keywords never see the student's text (the interpreter leaves its codes as written).
std::string ShownText(RunnerState& s, std::string text);

}  // namespace zel
