// The mouse driver as the runner calls it.
#pragma once

namespace zel {

struct RunnerState;

// Resets the driver; `StatusFlag` 0 when a mouse is there.
void MouseReset(RunnerState& s);
void MouseShow(RunnerState& s);
void MouseHide(RunnerState& s);
// Limits the pointer to rows and columns of the text screen.
void MouseWindow(RunnerState& s, int top_row, int bottom_row, int left_col, int right_col);

}  // namespace zel
