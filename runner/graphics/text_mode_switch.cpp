/*
 * Sets 80-column text and records it in the state, where mode 0 disables drawing commands.
 */
#include "runner/graphics/text_mode_switch.h"

#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"

namespace zel {

void SwitchToTextMode(RunnerState& s) {
  s.platform.TextMode(80);
  s.ScreenMode = 0;
  s.ScreenWidth = 80;
}

}  // namespace zel
