#include "runner/text/inline_markup.h"

#include "runner/core/runner_state.h"

namespace zel {

// The inline codes come with the script language; until then no code resolves and the
// line is shown as written.
void InlinePass(RunnerState& s) { s.StatusFlag = kStatusFailed; }

}  // namespace zel
