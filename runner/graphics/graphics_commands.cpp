#include "runner/graphics/graphics_commands.h"

#include "runner/core/runner_state.h"

namespace zel {

// Graphics are not drawn yet.
void DispatchGraphicsCommand(RunnerState&) {}
void MonitorCommand(RunnerState& s) { s.StatusFlag = kStatusFailed; }

}  // namespace zel
