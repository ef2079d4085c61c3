// Run-time failures and the end of a run, the two things that unwind the runner.
#pragma once

#include <stdexcept>
#include <string>

namespace zel {

// Failure numbers, one per kind of failure, as the PC's BASIC numbered them.
namespace failure {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

// A run-time failure: caught by the error trap in force.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(int number, int location = 0)
      : std::runtime_error("run-time failure " + std::to_string(number)),
        number_(number),
        location_(location) {}
  int number() const { return number_; }
  int location() const { return location_; }

 private:
  int number_;
  int location_;
};

// The failure number for an operating-system error code (errno) of a file operation.
int FailureForErrno(int error_number);

}  // namespace zel
