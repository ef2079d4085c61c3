#include "runner/text/boxes_and_menus.h"

#include "runner/core/runner_state.h"

namespace zel {

// Boxes and menus are not drawn yet.
void BoxCommand(RunnerState&) {}
void BorderCommand(RunnerState&) {}
void ChoiceMenu(RunnerState& s) { s.StatusFlag = kStatusFailed; }

}  // namespace zel
