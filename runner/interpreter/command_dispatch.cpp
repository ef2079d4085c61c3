#include "runner/interpreter/command_dispatch.h"

#include "runner/control/lesson_loader.h"
#include "runner/core/runner_state.h"
#include "runner/core/script_text.h"

namespace zel {

// Commands are carried out by the dispatch table that comes with the script language;
// until then an "@" line does nothing.
void DispatchCommand(RunnerState&) {}

void SearchLabel(RunnerState& s) {
  for (;;) {
    if (s.UsedFileActive == 0 && s.LineCursor > s.LastLine) {
      s.EndOfLesson = 1;
      return;
    }
    if (s.UsedFileActive == 1 && UsedFileAtEnd(s)) {
      s.UsedFileActive = 0;
      s.used_file.reset();
      continue;
    }
    if (s.UsedFileActive == 1) {
      ReadUsedFileLine(s);
    } else {
      FetchLine(s);
    }
    std::string& line = s.CurrentLine;
    if (line.empty() || line[0] != '@') continue;
    UpcaseLine(line);
    if (!line.starts_with("@LAB")) continue;
    if (line.find(s.TargetLabel) == std::string::npos) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (TrimTrailingBlanks(std::string_view(line).substr(colon + 1)) == s.TargetLabel) return;
  }
}

}  // namespace zel
