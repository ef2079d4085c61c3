/*
 * Turns a RunFailure into lines on the screen and ends the run. The startup and lesson traps also
 * record an ending in s.failures, then leave through ExitRunner, which never returns: it throws
 * ProgramExit. The trap for music strings notes a script error instead and returns to its caller.
 */
#include "runner/control/error_traps.h"

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/graphics/display_mode.h"
#include "runner/interpreter/interpreter_loop.h"
#include "runner/platform/platform.h"
#include "runner/platform/text_files.h"
#include "runner/questions/question_bank.h"

namespace zel {
namespace {

// The beep that comes with the failure line of a lesson.
constexpr std::string_view kLessonTrapSound = "o1a16";
// Print items separated for zone printing start at the next 14-column zone.
constexpr int kPrintZoneCols = 14;

void PrintInZone(Platform& p, const std::string& item, bool first) {
  if (!first) {
    int col = p.CursorCol();
    // Columns count from 1, so zones start at 1, 15, 29 and so on. From column 5 the next is 15;
    // from column 15, already a zone start, it is 29.
    int next_zone = ((col - 1) / kPrintZoneCols + 1) * kPrintZoneCols + 1;
    int width = p.WidthCols();
    // At width 80 and zone start 71, ten characters end exactly at 80 and fit; eleven go to a new
    // line.
    if (next_zone + static_cast<int>(item.size()) - 1 > width) {
      p.NewLine();
    } else {
      p.Print(std::string(static_cast<std::size_t>(next_zone - col), ' '));
    }
  }
  p.Print(item);
}

}  // namespace

// Calling this twice is harmless, as happens when ExitRunner follows a caller that has already
// closed the files.
void CloseAllFiles(RunnerState& s) {
  s.lesson_file.reset();
  s.used_file.reset();
  s.UsedFileActive = 0;
  s.ResultFile.reset();
  s.bank.index_file.reset();
  s.bank.text_file.reset();
}

void StartupTrap(RunnerState& s, const RunFailure& failure) {
  Platform& p = s.platform;
  s.failures.Ending(kExitLessonNotRead,
                    {s.report_file, 0, "cannot read: " + std::string(FailureNumberText(failure.number()))});
  p.NewLine();
  p.NewLine();
  p.PrintLine("ERROR " + PrintedNumber(failure.number()) + ":" +
              PrintedNumber(failure.location()) + s.PressEnterPrompt);
  p.InputLine();
  ExitRunner(s);
}

void LessonTrap(RunnerState& s, const RunFailure& failure) {
  Platform& p = s.platform;
  SwitchToTextMode(s);
  p.SetColors(7, 0);
  p.Play(kLessonTrapSound);
  p.NewLine();
  p.Print("ERROR " + PrintedNumber(failure.number()) + " LINE " +
          PrintedNumber(failure.location()));
  // With 40 lines the cursor becomes 41, past the count.
  s.LineCursor = s.LineCount + 1;
  s.failures.Ending(kExitLessonFailed,
                    {s.report_file, s.report_line,
                     "run-time failure " + std::to_string(failure.number()) + " (" +
                         std::string(FailureNumberText(failure.number())) + ") ended the lesson"});
  EndOfLessonAfterTrap(s);
}

void PlayTrap(RunnerState& s, const RunFailure& failure, std::string_view music) {
  Platform& p = s.platform;
  s.NoteScriptError("Play statement error: " + std::string(music));
  p.PrintLine("Play statement error");
  PrintInZone(p, NumberText(failure.number()) + " ", true);
  PrintInZone(p, NumberText(failure.location()) + " ", false);
  PrintInZone(p, std::string(music), false);
  p.NewLine();
}

void ExitRunner(RunnerState& s) {
  Platform& p = s.platform;
  p.SetColors(7, 0);
  p.ClearScreen();
  // This exit skips CloseAllFiles below, so a caller wanting the files closed first does it
  // itself.
  if (s.NoEdit == 1 || s.StartedByEditor == 0) throw ProgramExit{};
  p.Locate(12, 33);
  p.Print("Begin ZELEDIT ...");
  CloseAllFiles(s);
  throw ProgramExit{"ZELEDIT"};
}

}  // namespace zel
