// Opening a file that a lesson reads (the lesson, a used or viewed file, a question
// bank, an image file, the settings files): only a regular file is read, so that a
// device that never ends, a FIFO that never gives anything or a folder takes the path of
// a file that cannot be opened; and a file is read only up to a size that keeps the
// runner's memory bounded whatever a lesson names.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "runner/core/failure.h"

namespace zel {

// The largest file a lesson reads: 64 MiB, five hundred times the largest lesson of the
// PC (1500 lines of 79 characters), room for a used file of a million lines, and as much
// as the picture program reads of a picture.
inline constexpr off_t kMaxReadFileBytes = 64 * 1024 * 1024;

// A file refused for reading: what it is says why, and the failure number is the one
// the lesson sees (path/file access error for what is not a regular file, out of memory
// for a file past kMaxReadFileBytes).
class FileRefused : public RunFailure {
 public:
  FileRefused(int number, std::string message) : RunFailure(number), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The refusal of `path` for being larger than kMaxReadFileBytes, of which the refusal
// observer below has been told.
FileRefused TooLargeToRead(const std::string& path);

// How much of a file its reader takes: all of it, or only its beginning (as far as the
// reader needs, which it bounds by kMaxReadFileBytes itself).
enum class ReadExtent { Whole, Leading };

// Opens `path` for reading and returns the descriptor, after checking (without ever
// blocking on a FIFO) that it is a regular file, and of at most kMaxReadFileBytes when
// it is read whole. Throws RunFailure for a file that cannot be opened and FileRefused
// for one that is not regular or too large.
int OpenRegularFileForReading(const std::string& path, ReadExtent extent = ReadExtent::Whole);

// Told of each refusal (its message, e.g. "/dev/zero: not a regular file") before
// FileRefused is thrown: the lesson may take the missing file's path on the screen and
// go on, and the runner still reports the refusal on standard error. Empty: nobody.
void SetReadRefusalObserver(std::function<void(const std::string& message)> observer);

}  // namespace zel
