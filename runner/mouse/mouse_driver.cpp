#include "runner/mouse/mouse_driver.h"

#include "runner/core/runner_state.h"

namespace zel {

// The driver calls are not made yet: no mouse answers.
void MouseReset(RunnerState& s) { s.StatusFlag = kStatusFailed; }
void MouseShow(RunnerState&) {}
void MouseHide(RunnerState&) {}
void MouseWindow(RunnerState&, int, int, int, int) {}

}  // namespace zel
