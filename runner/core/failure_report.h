// The failures of a run as the person or script that started it learns of them. The
// lesson screen shows each failure as the runner always has; in addition every failure
// is noted here and, once the screen is given back, printed on standard error as
// "zel: FILE[:LINE]: message", and the one that ended what the run was for chooses the
// exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Exit statuses of zel. 0 to 3 are those of the console's programs; the others name
// what a run failed to do.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitInternalFailure = 1;
inline constexpr int kExitBadOptions = 2;
inline constexpr int kExitScriptRanOut = 3;
inline constexpr int kExitLessonNotRead = 4;      // the lesson file is missing or unreadable
inline constexpr int kExitLessonFailed = 5;       // a run-time failure ended the lesson
inline constexpr int kExitResultsNotWritten = 6;  // a result or grade line was not written
inline constexpr int kExitDumpsNotWritten = 7;    // a screen dump, picture or trace file was not written

// The lines of --help and the README that explain the statuses above.
std::string_view ExitStatusHelp();

struct FailureNote {
  std::string file;  // the DOS name as the lesson or the command line gave it
  int line = 0;      // the lesson line, 0 when there is none
  std::string message;
};

class FailureReport {
 public:
  // A failure that ends what the run was for; the first one chooses the exit status.
  void Ending(int exit_status, FailureNote note);
  // A failure the lesson survives (a script error its command reported): printed at
  // the end, the exit status unchanged.
  void Survived(FailureNote note);

  // The status of the first ending failure, else kExitNormal.
  int exit_status() const { return exit_status_; }
  bool empty() const { return notes_.empty(); }
  // One line per failure, in the order they came: "PROGRAM: FILE[:LINE]: message\n".
  std::string Lines(std::string_view program) const;

 private:
  std::vector<FailureNote> notes_;
  int exit_status_ = kExitNormal;
};

// What an operating system would say of the failure number of a file operation, for
// the messages above: "No space left on device", "Permission denied", ...
std::string_view FailureNumberText(int failure_number);

}  // namespace zel
