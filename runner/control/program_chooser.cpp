#include "runner/control/program_chooser.h"

#include "runner/core/runner_state.h"

namespace zel {

// The chooser is not built yet: it ends at once, as its "End" entry does.
void ProgramChooser(RunnerState& s) { s.StatusFlag = kStatusFailed; }

}  // namespace zel
