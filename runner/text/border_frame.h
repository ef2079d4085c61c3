// ".BOR": a single or double frame between two corners of the screen.
#pragma once

namespace zel {

struct RunnerState;

// Draws the frame in the current colours without a line break; "DOUBLE" takes the
// double lines, "FILL" blanks the inside. A missing number or one off the screen sets
// `StatusFlag` 1; a right column not beyond the left one, or beyond the screen's
// width, is an illegal function call.
void BorderCommand(RunnerState& s);

}  // namespace zel
