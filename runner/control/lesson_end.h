// The end of a lesson, in one place at the top of the runner: the run of the lesson to
// its end, the requests to end it that the commands raise (core/run_end.h), the error
// traps, and the one normal way a run ends.
#pragma once

namespace zel {

struct RunnerState;
class RunFailure;

// Which trap catches a run-time failure at the moment; exactly one is in force.
enum class Trap {
  None,        // reading the ALT-key file
  Settings,    // reading the settings file
  Startup,     // from the settings file until the lesson starts
  OpenLesson,  // while a lesson is opened and loaded
  Chain,       // while a chained lesson is opened and loaded
  Lesson,      // while the lesson runs
  Command,     // a command's own trap around its risky step
};

// Runs the loaded lesson to its end and carries out how it ended: a leave, the
// end-of-lesson sequence, a failure the lesson did not catch, or the end of the run.
// Does not return.
[[noreturn]] void RunLessonToItsEnd(RunnerState& s);

// Shows the failure line, waits for Enter and leaves the runner.
[[noreturn]] void StartupTrap(RunnerState& s, const RunFailure& failure);

// Beeps, shows the failure line and ends the lesson.
[[noreturn]] void LessonTrap(RunnerState& s, const RunFailure& failure);

// Clears the screen and ends the program, or starts the lesson editor in place of the
// runner when the editor started it.
[[noreturn]] void ExitRunner(RunnerState& s);

}  // namespace zel
