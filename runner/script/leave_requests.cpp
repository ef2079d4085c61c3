/*
 * Turns a request to leave into a jump kept in the state for the caller, or an exception that
 * unwinds.
 */
#include "runner/script/leave_requests.h"

#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"

namespace zel {

std::string GobackLine(const std::string& label) { return "@GOBACK:" + label; }

void LeaveLesson(RunnerState& s) {
  if (s.GoActive == 1) {
    s.CurrentLine = GobackLine(s.GoLabel);
    s.CommandWord = "@GOB";
    return;
  }
  throw LessonLeft{};
}

void EndOfLessonSequence(RunnerState& s, EndEntry entry) {
  // A system exit outranks both jumps.
  if (s.SystemExit == 1) throw LessonOver{};
  if (s.MenuAfterStop == 1 || s.GoActive == 1) {
    // With both flags set the menu wins and `GoLabel` is not used.
    if (s.MenuAfterStop == 1) {
      s.CommandWord = "@MEN";
    } else {
      s.CurrentLine = GobackLine(s.GoLabel);
      s.CommandWord = "@GOB";
    }
    if (entry == EndEntry::FromLoop) throw RunEnds{};
    return;
  }
  throw LessonOver{};
}

}  // namespace zel
