// The file viewer of ".VIE".
#pragma once

namespace zel {

struct RunnerState;

// ".VIE": shows a file, or the following lines up to ".END", a page at a time.
void ViewCommand(RunnerState& s);

}  // namespace zel
