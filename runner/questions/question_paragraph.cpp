#include "runner/questions/question_paragraph.h"

#include "runner/control/lesson_loader.h"
#include "runner/core/runner_state.h"
#include "runner/core/script_text.h"

namespace zel {

// Questions are not asked yet: the paragraph is passed over up to its "@END" line.
void QuestionParagraph(RunnerState& s) {
  for (;;) {
    if (s.UsedFileActive == 1) {
      if (UsedFileAtEnd(s)) return;
      ReadUsedFileLine(s);
    } else {
      FetchLine(s);
      if (s.StatusFlag != kStatusOk) return;
    }
    if (UpcasedAscii(CommandWordOf(s.CurrentLine)) == "@END") return;
  }
}

}  // namespace zel
