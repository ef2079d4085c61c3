// The dispatcher of "." command lines and the simple screen commands.
#pragma once

namespace zel {

struct RunnerState;

// Carries out the "." line in `CurrentLine`, then hands it to the graphics commands.
void DispatchDotCommand(RunnerState& s);

// ".CLS": clears the screen in the lesson's colours, or fills it with "C=".
void ClearScreen(RunnerState& s);

}  // namespace zel
