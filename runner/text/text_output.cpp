#include "runner/text/text_output.h"

#include "runner/core/runner_state.h"
#include "runner/platform/platform.h"

namespace zel {

void PrintTextLine(RunnerState& s) {
  s.platform.Print(s.CurrentLine);
  if (s.NoNewline != 1) s.platform.NewLine();
  s.NoNewline = 0;
}

}  // namespace zel
