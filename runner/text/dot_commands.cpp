#include "runner/text/dot_commands.h"

#include "runner/core/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"

namespace zel {

// The screen commands come with the script language; until then a "." line only turns
// the text cursor off, as every dot command does first.
void DispatchDotCommand(RunnerState& s) {
  s.platform.SetCursorVisible(false);
  UpcaseOutsideLiteral(s.CurrentLine);
  s.CommandWord = CommandWordOf(s.CurrentLine);
}

}  // namespace zel
