// The dispatcher of "." command lines and the simple screen commands.
#pragma once

#include <string_view>

namespace zel {

struct RunnerState;

// Carries out the "." line in `CurrentLine`, then hands it to the graphics commands.
void DispatchDotCommand(RunnerState& s);

// ".CLS": clears the screen in the lesson's colours, or fills it with "C=".
void ClearScreen(RunnerState& s);

// Whether a "." line of this (upper-cased) word does something: a text or a graphics
// command. The dispatcher passes every other word over in silence.
bool IsDotCommandWord(std::string_view word);

}  // namespace zel
