#include "runner/text/text_output.h"

#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"

namespace zel {

std::string ResolveFieldCodes(RunnerState& s, std::string line, StudentMarks marks) {
  // A code that is no field code, or cannot be resolved, ends the scan with the line as
  // it stood before that code.
  ExpandInlineCodes(s, line, marks, CodeScope::FieldsOnly);
  return line;
}

void PrintTextLine(RunnerState& s, StudentMarks marks) {
  s.platform.Print(ResolveFieldCodes(s, s.CurrentLine, std::move(marks)));
  if (s.NoNewline != 1) s.platform.NewLine();
  s.NoNewline = 0;
}

std::string ShownText(RunnerState& s, std::string text) {
  StudentMarks marks;
  ExpandInlineCodes(s, text, marks, CodeScope::All);
  return ResolveFieldCodes(s, std::move(text), std::move(marks));
}

}  // namespace zel
