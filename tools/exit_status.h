// How a zeltool command ended, as its exit status.
#pragma once

namespace zeltool {

enum class ExitStatus {
  kDone = 0,
  kFailed = 1,    // a file could not be read or written, or its contents were refused
  kBadUsage = 2,  // unknown command or option, missing or extra arguments
};

inline int ToExitCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace zeltool
