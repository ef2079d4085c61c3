#include "runner/text/result_recording.h"

#include "runner/core/runner_state.h"

namespace zel {

// Results are not recorded yet.
void RecordCommand(RunnerState&) {}

}  // namespace zel
