// The graphics commands that every dot line reaches after the text commands: the
// entry point, the display mode of ".SCR" and the drawing commands, and the point-pair
// parameter that the line and motion commands share.
#pragma once

#include <string_view>

#include "runner/graphics/display_probe.h"

namespace zel {

struct RunnerState;

// The graphics entry point: ".SCR" in every mode, the other graphics commands only
// when `ScreenMode` is not 0; a word that is none of them is ignored.
void DispatchGraphicsCommand(RunnerState& s);

// Whether the word is one of the graphics commands; the drawing ones are all of them but
// ".SCR", and do nothing on the text screen.
bool IsGraphicsCommandWord(std::string_view word);
bool IsDrawingCommandWord(std::string_view word);

// The two points of "(x1,y1)-(x2,y2)".
struct PointPairValues {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

// Reads the point pair of `CurrentLine`: `StatusFlag` 0 and the four numbers, or
// `StatusFlag` 1 when a parenthesis, the ")-(" or a comma is missing (the numbers read
// so far are kept). A first "(" that lies inside the ")-(" is a run-time failure.
PointPairValues PointPair(RunnerState& s);

}  // namespace zel
