/*
 * Opens a path first and judges the descriptor afterwards, so the file checked is the one read
 * even if the path changes meanwhile. Refusals reach the observer before they are thrown as
 * FileRefused. A failed open throws a plain RunFailure made from errno, and the observer hears
 * nothing of it.
 */
#include "runner/platform/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zel {
namespace {

// Built at the first call, so it can be set even during static initialization.
std::function<void(const std::string&)>& RefusalObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

[[noreturn]] void Refuse(int failure_number, const std::string& message) {
  if (RefusalObserver()) RefusalObserver()(message);
  throw FileRefused(failure_number, message);
}

}  // namespace

void SetReadRefusalObserver(std::function<void(const std::string& message)> observer) {
  RefusalObserver() = std::move(observer);
}

FileRefused TooLargeToRead(const std::string& path) {
  const std::string message =
      path + ": larger than " + std::to_string(kMaxReadFileBytes) + " bytes, the most a lesson reads of a file";
  if (RefusalObserver()) RefusalObserver()(message);
  return FileRefused(failure::kOutOfMemory, message);
}

int OpenRegularFileForReading(const std::string& path, ReadExtent extent) {
  // Without O_NONBLOCK opening a FIFO would wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw RunFailure(FailureForErrno(errno));
  struct stat st {};
  // When fstat fails, st says nothing about the file, so it is refused too.
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(failure::kPathFileAccessError, path + ": not a regular file");
  }
  // A file of exactly kMaxReadFileBytes still passes.
  if (extent == ReadExtent::Whole && st.st_size > kMaxReadFileBytes) {
    ::close(fd);
    throw TooLargeToRead(path);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace zel
