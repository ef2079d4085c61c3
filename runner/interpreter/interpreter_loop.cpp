#include "runner/interpreter/interpreter_loop.h"

#include "runner/script/leave_requests.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/interpreter/command_dispatch.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"
#include "runner/questions/question_bank.h"
#include "runner/text/dot_commands.h"
#include "runner/text/inline_markup.h"
#include "runner/text/text_output.h"

namespace zel {
namespace {

void RestartPoint(RunnerState& s) {
  s.EndOfLesson = 0;
  if (s.goback_search_pending) {
    s.goback_search_pending = 0;
    SearchLabel(s);
  }
}

// Sets `CurrentLine` to a jump to the "GO:" label, else to the Esc label; without
// either the lesson is left and this does not return.
void LeaveAction(RunnerState& s) {
  if (s.GoActive == 1) {
    s.CurrentLine = GobackLine(s.GoLabel);
    return;
  }
  if (s.EscEnabled == 1 && !s.EscLabel.empty()) {
    s.CurrentLine = GobackLine(s.EscLabel);
    return;
  }
  s.LessonFileName.clear();
  s.platform.ClearScreen();
  LeaveLesson(s);
}

// The line's class comes from what the author wrote: codes of the author's own text are
// replaced first, while answer codes and typed fields stay as written, so the student's
// text can neither start a command nor reach a command's keywords, names or command
// line. A text line then takes the student's text in as data.
void InterpretCurrentLine(RunnerState& s) {
  StudentMarks marks;
  const bool expanded = ExpandInlineCodes(s, s.CurrentLine, marks, CodeScope::AuthorOnly);
  s.StatusFlag = expanded ? kStatusOk : kStatusFailed;
  const char first = s.CurrentLine.empty() ? '\0' : s.CurrentLine[0];
  if (first == '@') {
    UpcaseOutsideLiteral(s.CurrentLine);
    s.CommandWord = CommandWordOf(s.CurrentLine);
    DispatchCommand(s);
  } else if (first == '.') {
    UpcaseOutsideLiteral(s.CurrentLine);
    DispatchDotCommand(s);
  } else {
    s.StatusFlag = ExpandInlineCodes(s, s.CurrentLine, marks, CodeScope::All) ? kStatusOk : kStatusFailed;
    PrintTextLine(s, std::move(marks));
  }
}

void InterpretOnePass(RunnerState& s) {
  if (s.pass_budget >= 0 && s.pass_budget-- == 0) throw RunEnds{};
  if (s.BankSequenceActive == 1) {
    RunBankSequenceStep(s);
    return;
  }
  auto key = s.platform.ReadKey();
  const bool esc_typed = key && *key == keys::kEsc;
  if (s.FunctionKeyPending > 0 || s.EscPending == 1 || (s.EscEnabled == 1 && esc_typed)) {
    s.EscPending = 0;
    s.FunctionKeyPending = 0;
    LeaveAction(s);
    InterpretCurrentLine(s);
    return;
  }
  if (s.UsedFileActive == 1 && UsedFileAtEnd(s)) {
    s.UsedFileActive = 0;
    s.used_file.reset();
    return;
  }
  if (s.UsedFileActive == 0 && s.LineCursor > s.LastLine) {
    s.EndOfLesson = 1;
    EndOfLessonSequence(s, EndEntry::FromLoop);
  }
  if (s.UsedFileActive == 1) {
    s.report_line = 0;  // a line of the used file: failures name the lesson alone
    ReadUsedFileLine(s);
  } else {
    s.report_line = s.LineCursor;
    FetchLine(s);
  }
  InterpretCurrentLine(s);
}

}  // namespace

void LessonStart(RunnerState& s) {
  s.LineCursor = 1;
  s.LastLine = s.LineCount;
  s.EscEnabled = 1;
  s.EscPending = 0;
  s.EndOfLesson = 0;
  s.UsedFileActive = 0;
  s.used_file.reset();
  s.BankSequenceActive = 0;
  s.SystemExit = 0;
  s.MenuAfterStop = 0;
  s.colors = TextColors{};
  s.platform.SetColors(7, 0);
  s.ScreenWidth = 80;
  s.question_bank_index = 0;
  s.EmptyAnswerSound = "o1l16a";
  s.goback_search_pending = 0;
  s.resume = Resume::NextPass;
}

void RunLesson(RunnerState& s) {
  try {
    s.resume = Resume::LessonStart;
    for (;;) {
      if (s.resume == Resume::LessonStart) {
        LessonStart(s);
        RestartPoint(s);
      } else if (s.resume == Resume::RestartPoint) {
        s.resume = Resume::NextPass;
        RestartPoint(s);
      }
      InterpretOnePass(s);
    }
  } catch (const RunEnds&) {
  }
}


}  // namespace zel
