// Switching the display between modes as the runner's state records them.
#pragma once

namespace zel {

struct RunnerState;

// Text mode 0 with 80 columns on display page 0. The screen is cleared only when the
// display was in another mode or width, so text already shown stays.
void SwitchToTextMode(RunnerState& s);

}  // namespace zel
