#include "runner/interpreter/command_dispatch.h"

#include "runner/script/label_index.h"
#include "runner/script/lesson_loader.h"
#include "runner/text/program_chooser.h"
#include "runner/core/failure.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/interpreter/interpreter_loop.h"
#include "runner/mouse/mouse_driver.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"
#include "runner/questions/conditions.h"
#include "runner/questions/question_bank.h"
#include "runner/questions/question_paragraph.h"
#include "runner/questions/scoring.h"
#include "runner/text/choice_menu.h"

namespace zel {
namespace {

// The sound after an illegal command: a low short note, then about four seconds of
// silence that keep the report on the screen.
constexpr std::string_view kIllegalCommandSound = "mfo1a32p1p1";
// The very short rest after a command line the shell ran.
constexpr std::string_view kAfterShellSound = "MFp32";

// Where a dispatch starts: at the top of the table, or at the goto row for a command
// that the stop command, a menu or the mode list handed back.
enum class DispatchFrom { Top, Goto };

void Goto(RunnerState& s) {
  s.JumpPending = 0;
  if (auto label = LabelAfterColon(s.CurrentLine)) {
    s.TargetLabel = *label;
    s.JumpPending = 1;
  }
}

void Goback(RunnerState& s) {
  s.GoActive = 0;
  s.StatusFlag = kStatusOk;
  s.LineCursor = 1;
  auto label = LabelAfterColon(s.CurrentLine);
  if (!label) {
    s.StatusFlag = kStatusFailed;
    return;
  }
  s.TargetLabel = *label;
  s.goback_search_pending = 1;
  s.resume = Resume::RestartPoint;
}

void ReplaceLesson(RunnerState& s) {
  s.ScreenMode = 0;
  s.LineCount = 0;
  LoadLessonLines(s);
  s.resume = Resume::LessonStart;
}

void ProgramChooserCommand(RunnerState& s) {
  ProgramChooser(s);
  if (s.StatusFlag > kStatusOk) throw RunnerExit{};
  OpenLesson(s);
  if (s.StatusFlag == kStatusOk) ClearScriptBuffer(s);
  ReplaceLesson(s);
}

void ChainCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  if (s.CurrentLine.empty()) return;
  std::string name = TrimTrailingBlanks(s.CurrentLine);
  if (name.find('.') == std::string::npos) name += ".ZEL";
  CloseAllFiles(s);
  ClearScriptBuffer(s);
  s.ScreenMode = 0;
  try {
    s.lesson_file = OpenLessonFile(s, name);
    s.report_file = name;
    LoadLessonLines(s);
  } catch (const RunFailure& failure) {
    s.lesson_file.reset();
    NoteLessonNotRead(s, name, failure.number());
    s.platform.Print("File:" + name + " not found. " + s.PressEnterPrompt);
    s.platform.InputLine();
    // The lesson was emptied before the file was tried: it ends here.
    s.LineCursor = s.LastLine + 1;
    return;
  }
  s.resume = Resume::LessonStart;
}

void ShellCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  if (s.CurrentLine.empty()) {
    s.platform.RunInteractiveShell();
    return;
  }
  s.platform.RunCommandLine(s.CurrentLine);
  s.platform.Play(kAfterShellSound);
}

void EndProgram(RunnerState&) { throw ProgramEnd{}; }

void IllegalCommand(RunnerState& s) {
  s.platform.NewLine();
  s.platform.PrintLine("ILLEGAL COMMAND " + s.CurrentLine);
  s.NoteScriptError("ILLEGAL COMMAND " + s.CurrentLine);
  s.platform.Play(kIllegalCommandSound);
}

void MouseCommand(RunnerState& s) {
  MouseReset(s);
  s.mouse_enabled = 1;
}

void LabelLine(RunnerState&) {}

void EscNoLonger(RunnerState& s) {
  s.platform.PrintLine("@ESC no longer uspported, use the @OPTIONS ESCAPE: command.");
}

void ResetScore(RunnerState& s) {
  s.QuestionsAsked = 0;
  s.WrongCount = 0;
}

// What the dispatcher does once a command's handler has returned.
enum class After {
  Done,
  SearchOnJump,        // the label search when the handler set `JumpPending`
  Redispatch,          // the command the handler handed back in `CommandWord`
  RedispatchWhenOk,    // the same, unless the handler set `StatusFlag`
  ReportIllegal,       // the illegal-command report follows
};

struct CommandRow {
  std::string_view word;
  void (*run)(RunnerState&);
  // Only a command line itself reaches the row, not a command that the stop command,
  // a menu or the mode list handed back.
  bool top_only;
  After after;
};

constexpr CommandRow kCommands[] = {
    {"@STO", StopCommand, true, After::Redispatch},
    {"@MOU", MouseCommand, true, After::Done},
    {"@SHE", ShellCommand, true, After::Done},
    {"@END", EndProgram, true, After::Done},
    {"@IF ", IfCommand, true, After::SearchOnJump},
    {"@LAB", LabelLine, true, After::Done},
    {"@GOT", Goto, false, After::SearchOnJump},
    {"@GOB", Goback, false, After::Done},
    {"@MEN", ProgramChooserCommand, false, After::Done},
    {"@BEG", QuestionParagraph, false, After::Done},
    {"@OPT", OptionsCommand, false, After::Done},
    {"@ESC", EscNoLonger, false, After::ReportIllegal},
    {"@QBA", QuestionBankCommand, false, After::Done},
    {"@RES", ResetScore, false, After::Done},
    {"@CAS", ChoiceMenu, false, After::RedispatchWhenOk},
    {"@CHA", ChainCommand, false, After::Done},
    {"@GRA", GradeReport, false, After::Done},
    {"@MON", MonitorCommand, false, After::RedispatchWhenOk},
};

const CommandRow* CommandRowOf(std::string_view word, DispatchFrom from) {
  for (const CommandRow& row : kCommands) {
    if (row.word == word && (from == DispatchFrom::Top || !row.top_only)) return &row;
  }
  return nullptr;
}

void Dispatch(RunnerState& s, DispatchFrom from) {
  for (;;) {
    const CommandRow* row = CommandRowOf(s.CommandWord, from);
    if (row == nullptr) return IllegalCommand(s);
    row->run(s);
    switch (row->after) {
      case After::Done:
        return;
      case After::SearchOnJump:
        if (s.JumpPending == 1) SearchLabel(s);
        return;
      case After::RedispatchWhenOk:
        if (s.StatusFlag != kStatusOk) return;
        break;
      case After::Redispatch:
        break;
      case After::ReportIllegal:
        return IllegalCommand(s);
    }
    from = DispatchFrom::Goto;
  }
}

}  // namespace

std::optional<std::string> LabelAfterColon(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return UpcasedAscii(TrimTrailingBlanks(std::string_view(line).substr(colon + 1)));
}

bool IsCommandWord(std::string_view word) {
  // "@ESC" ends in the illegal-command report too.
  const CommandRow* row = CommandRowOf(word, DispatchFrom::Top);
  return row != nullptr && row->after != After::ReportIllegal;
}

void DispatchCommand(RunnerState& s) { Dispatch(s, DispatchFrom::Top); }

namespace {

// Takes the next line; true when it is the label line searched for. A line starting
// with "@" is left upper-cased.
bool TakeAndMatch(RunnerState& s, bool& taken) {
  taken = TakeNextLine(s) == LineTaken::Taken;
  if (!taken) return false;
  std::string& line = s.CurrentLine;
  if (line.empty() || line[0] != '@') return false;
  UpcaseLine(line);
  return IsLabelLine(line, s.TargetLabel);
}

}  // namespace

void SearchLabel(RunnerState& s) {
  bool taken = true;
  // A used file's lines are read one by one, as they come.
  while (s.UsedFileActive == 1) {
    if (TakeAndMatch(s, taken)) return;
    if (!taken) return;
  }
  // The buffer's label lines are known: the search goes straight to the one that
  // reading line by line would stop at.
  if (const auto line = FindLabelLine(s)) {
    const int cursor = s.LineCursor;
    s.LineCursor = *line;
    FetchLine(s);
    UpcaseLine(s.CurrentLine);
    if (IsLabelLine(s.CurrentLine, s.TargetLabel)) return;
    s.LineCursor = cursor;
  }
  // No such label ahead: every line is read to the end, which leaves the state as
  // reading does.
  while (!TakeAndMatch(s, taken) && taken) {
  }
}

}  // namespace zel
