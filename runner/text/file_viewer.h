// The file viewer of ".VIE".
#pragma once

#include <string_view>

namespace zel {

struct RunnerState;

// ".VIE": shows the file named by the literal parameter (plain or encoded), or the
// script lines that follow up to a line beginning ".END", 24 lines to a page with a
// status row, until the student presses Esc. Sets `StatusFlag` 1 when the inline lines
// have no ".END" in time.
void ViewCommand(RunnerState& s);

// Prints one line of the viewer at the cursor, acting on its colour codes
// "(~", a skipped character, foreground "," background "~)". Text that would pass the
// right edge of the screen is cut there; codes beyond it still set the colours.
void PrintViewLine(RunnerState& s, std::string_view line);

}  // namespace zel
