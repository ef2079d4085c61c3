// The dispatcher of "." command lines.
#pragma once

namespace zel {

struct RunnerState;

// Carries out the "." line in `CurrentLine`.
void DispatchDotCommand(RunnerState& s);

}  // namespace zel
