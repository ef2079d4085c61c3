/*
 * Carries out three lesson commands by searching `CurrentLine` for keywords and recording the
 * result as flags and labels in the shared RunnerState. The condition rests on the `LastRightTry`
 * that AskQuestion left or on the grade, and it requests a jump without making it. The stop
 * command sets its flags first and then runs the end-of-lesson sequence itself.
 */
#include "runner/questions/conditions.h"

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/arguments.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/script/leave_requests.h"
#include "runner/platform/platform.h"
#include "runner/questions/scoring.h"

namespace zel {

void IfCommand(RunnerState& s) {
  s.JumpPending = 0;
  const std::string& line = s.CurrentLine;
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  // Taken as it stands: a blank after the label stays part of it.
  s.TargetLabel = line.substr(colon + 1);
  // The words are looked for in the whole line, the label included.
  if (Contains(line, "RIGHT")) {
    // Only a right answer on the first try jumps: one on try 2 leaves 2 here, which also fails the
    // wrong-answer test at the end.
    if (s.LastRightTry == 1) s.JumpPending = 1;
    return;
  }
  if (Contains(line, "GRADE")) {
    ComputeGrade(s);
    if (const std::size_t above = line.find('>'); above != std::string::npos) {
      // Both comparisons are strict, so a grade equal to the limit does not jump.
      if (s.GradePercent > RoundedValue(std::string_view(line).substr(above + 1))) s.JumpPending = 1;
    } else if (const std::size_t below = line.find('<'); below != std::string::npos) {
      if (s.GradePercent < RoundedValue(std::string_view(line).substr(below + 1))) s.JumpPending = 1;
    } else {
      s.platform.Print("ERROR IN @IF GRADE STATEMENT");
      s.NoteScriptError("ERROR IN @IF GRADE STATEMENT");
      s.platform.InputLine();
    }
    return;
  }
  // Without either word the condition is a wrong answer: AskQuestion leaves 0 after the last
  // failed try.
  if (s.LastRightTry == 0) s.JumpPending = 1;
}

void OptionsCommand(RunnerState& s) {
  const std::string& line = s.CurrentLine;
  // "NOESCAPE" holds "ESCAPE" too: Esc is turned on first, then off again below.
  if (Contains(line, "ESCAPE")) {
    // When no label is found, the earlier `EscLabel` stays in force.
    if (std::optional<std::string> label = WordAfterKeyword(line, "ESCAPE:")) s.EscLabel = *label;
    s.EscEnabled = 1;
  }
  if (Contains(line, "NOESCAPE")) s.EscEnabled = 0;
  if (Contains(line, "NOEDIT")) s.NoEdit = 1;
}

void StopCommand(RunnerState& s) {
  s.GoActive = 0;
  s.MenuAfterStop = 0;
  if (Contains(s.CurrentLine, "MENU")) s.MenuAfterStop = 1;
  if (Contains(s.CurrentLine, "GRADE")) {
    GradeReport(s);
    s.platform.NewLine();
    s.platform.Print(s.PressEnterPrompt);
    s.platform.InputLine();
  }
  const std::string& line = s.CurrentLine;
  if (std::optional<std::string> label = WordAfterKeyword(line, "GO:")) {
    s.GoLabel = *label;
    s.GoActive = 1;
    // A GO label overrides MENU on the same line, whichever is written first.
    s.MenuAfterStop = 0;
  }
  s.ResultFile.reset();
  if (Contains(line, "SYSTEM")) s.SystemExit = 1;
  EndOfLessonSequence(s, EndEntry::FromStopCommand);
}

}  // namespace zel
