#include "runner/control/lesson_end.h"

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/interpreter/interpreter_loop.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

// The beep that comes with the failure line of a lesson.
constexpr std::string_view kLessonTrapSound = "o1a16";

// The end-of-lesson sequence from the point where the lesson trap joins it.
[[noreturn]] void EndOfLessonAfterTrap(RunnerState& s) {
  Platform& p = s.platform;
  if (s.SystemExit == 1) {
    SwitchToTextMode(s);
    ExitRunner(s);
  }
  SwitchToTextMode(s);
  p.SetColors(15, 0);
  if (s.LessonLocked == 1) {
    p.ClearScreen();
    CloseAllFiles(s);
    ExitRunner(s);
  }
  if (s.NoEdit == 1) ExitRunner(s);
  p.NewLine();
  p.Print("Press enter");
  p.InputLine();
  ExitRunner(s);
}

// A lesson left with no jump to make: back to text mode, and out of the runner when a
// step had failed; otherwise the run ends normally.
void LeftLesson(RunnerState& s) {
  SwitchToTextMode(s);
  if (s.StatusFlag == kStatusChooserLeft) {
    s.EndOfLesson = 1;
    SwitchToTextMode(s);
    s.platform.ClearScreen();
    return;
  }
  if (s.StatusFlag == kStatusFailed) ExitRunner(s);
  s.EndOfLesson = 1;
}

// Ends the program at once, its files closed.
[[noreturn]] void EndTheProgram(RunnerState& s, const ProgramEnd& end) {
  if (end.text_mode_first) SwitchToTextMode(s);
  s.platform.ClearScreen();
  CloseAllFiles(s);
  throw ProgramExit{};
}

// A failure while the lesson ends is trapped as one while it ran.
template <typename Step>
void TrappedAsLesson(RunnerState& s, Step step) {
  try {
    step();
  } catch (const RunFailure& failure) {
    LessonTrap(s, failure);
  }
}

}  // namespace

void RunLessonToItsEnd(RunnerState& s) {
  try {
    RunLesson(s);
  } catch (const RunFailure& failure) {
    LessonTrap(s, failure);
  } catch (const LessonLeft&) {
    TrappedAsLesson(s, [&s] { LeftLesson(s); });
  } catch (const LessonOver&) {
    TrappedAsLesson(s, [&s] { EndOfLessonAfterTrap(s); });
  } catch (const RunnerExit&) {
    ExitRunner(s);
  } catch (const ProgramEnd& end) {
    TrappedAsLesson(s, [&s, &end] { EndTheProgram(s, end); });
  }
  CloseAllFiles(s);
  ExitRunner(s);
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
  s.LineCursor = s.LineCount + 1;
  s.failures.Ending(kExitLessonFailed,
                    {s.report_file, s.report_line,
                     "run-time failure " + std::to_string(failure.number()) + " (" +
                         std::string(FailureNumberText(failure.number())) + ") ended the lesson"});
  EndOfLessonAfterTrap(s);
}

void ExitRunner(RunnerState& s) {
  Platform& p = s.platform;
  p.SetColors(7, 0);
  p.ClearScreen();
  if (s.NoEdit == 1 || s.StartedByEditor == 0) throw ProgramExit{};
  p.Locate(12, 33);
  p.Print("Begin ZELEDIT ...");
  CloseAllFiles(s);
  throw ProgramExit{"ZELEDIT"};
}

}  // namespace zel
