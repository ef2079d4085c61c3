#include "runner/text/file_viewer.h"

#include "runner/core/runner_state.h"

namespace zel {

// The viewer is not built yet.
void ViewCommand(RunnerState&) {}

}  // namespace zel
