/*
 * Collects the failures of a run as notes and turns them into the closing lines and one exit
 * status. Both kinds of failure go into the same list, so the lines keep the order of arrival,
 * while an ending failure alone can set the status. The number-to-text routine supplies wording
 * for run-time failure numbers.
 */
#include "runner/core/failure_report.h"

#include <cerrno>
#include <cstring>

#include "runner/core/failure.h"

namespace zel {

std::string_view ExitStatusHelp() {
  // This text repeats the meaning of the kExit constants by hand, so a status added or renumbered
  // there must be changed here too.
  return "Exit status:\n"
         "  0  a normal end\n"
         "  1  an internal failure\n"
         "  2  bad options, or no frontend to run on\n"
         "  3  the key script ran out while the lesson waited for the student (headless)\n"
         "  4  the lesson file is missing or cannot be read\n"
         "  5  a run-time failure ended the lesson\n"
         "  6  results or a grade report could not be written\n"
         "  7  a --screen-out, --attrs-out, --png-out, --screen-log or --trace file could\n"
         "     not be written\n"
         "Each failure is also printed on standard error as \"zel: FILE[:LINE]: message\"\n"
         "once the screen is given back; script errors the lesson goes on after are\n"
         "listed the same way and leave the status as it is.\n";
}

void FailureReport::Ending(int exit_status, FailureNote note) {
  // The status is taken while it is still normal: after endings with 5 and then 6 it stays 5,
  // though both notes are kept.
  if (exit_status_ == kExitNormal) exit_status_ = exit_status;
  notes_.push_back(std::move(note));
}

void FailureReport::Survived(FailureNote note) { notes_.push_back(std::move(note)); }

std::string FailureReport::Lines(std::string_view program) const {
  std::string out;
  for (const FailureNote& note : notes_) {
    out += program;
    out += ": ";
    if (!note.file.empty()) {
      out += note.file;
      // A line number is shown only behind a file name, as in "zel: A.ZEL:12: message"; without a
      // file both are left out.
      if (note.line > 0) out += ":" + std::to_string(note.line);
      out += ": ";
    }
    out += note.message;
    out += '\n';
  }
  return out;
}

std::string_view FailureNumberText(int failure_number) {
  int error_number = 0;
  switch (failure_number) {
    case failure::kIllegalFunctionCall: return "illegal function call";
    case failure::kOverflow: return "overflow";
    case failure::kDivisionByZero: return "division by zero";
    case failure::kBadFileNumber: return "bad file number";
    case failure::kInputPastEnd: return "input past end of file";
    case failure::kFileNotFound: error_number = ENOENT; break;
    case failure::kPathNotFound: error_number = ENOENT; break;  // a folder of the path is missing
    case failure::kPermissionDenied: error_number = EACCES; break;
    case failure::kDiskFull: error_number = ENOSPC; break;
    case failure::kBadFileName: error_number = EINVAL; break;
    case failure::kPathFileAccessError: error_number = EISDIR; break;
    default: error_number = EIO; break;
  }
  // The view points at text owned by the C library, which a later strerror call may overwrite, so
  // copy it before then.
  return std::strerror(error_number);
}

}  // namespace zel
