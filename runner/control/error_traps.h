// The error traps of the runner's control and the one normal way a run ends.
#pragma once

#include <string_view>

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

// Shows the failure line, waits for Enter and leaves the runner.
[[noreturn]] void StartupTrap(RunnerState& s, const RunFailure& failure);

// Beeps, shows the failure line and ends the lesson.
[[noreturn]] void LessonTrap(RunnerState& s, const RunFailure& failure);

// Reports a bad music string and lets the lesson go on.
void PlayTrap(RunnerState& s, const RunFailure& failure, std::string_view music);

// Clears the screen and ends the program, or starts the lesson editor in place of the
// runner when the editor started it.
[[noreturn]] void ExitRunner(RunnerState& s);

// Closes every file the runner holds open.
void CloseAllFiles(RunnerState& s);

}  // namespace zel
