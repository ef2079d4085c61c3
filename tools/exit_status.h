// How a zeltool command ended, as its exit status.
#pragma once

#include <iostream>
#include <string>

namespace zeltool {

enum class ExitStatus {
  kDone = 0,
  kFailed = 1,    // the contents of a file were refused
  kBadUsage = 2,  // unknown command or option, missing or extra arguments
  kNotRead = 4,     // a file to read is missing or cannot be read
  kNotWritten = 6,  // a file could not be written
};

// "zeltool: FILE: cannot read: why" on standard error.
inline ExitStatus NotRead(const std::string& path, const std::string& why) {
  std::cerr << "zeltool: " << path << ": cannot read: " << why << "\n";
  return ExitStatus::kNotRead;
}

// "zeltool: FILE: cannot write: why" on standard error.
inline ExitStatus NotWritten(const std::string& path, const std::string& why) {
  std::cerr << "zeltool: " << path << ": cannot write: " << why << "\n";
  return ExitStatus::kNotWritten;
}

inline int ToExitCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace zeltool
