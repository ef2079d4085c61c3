#include "runner/platform/regular_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zel {
namespace {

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

int OpenRegularFileForReading(const std::string& path) {
  // Without O_NONBLOCK opening a FIFO would wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw RunFailure(FailureForErrno(errno));
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Refuse(failure::kPathFileAccessError, path + ": not a regular file");
  }
  if (st.st_size > kMaxReadFileBytes) {
    ::close(fd);
    Refuse(failure::kOutOfMemory, path + ": larger than " + std::to_string(kMaxReadFileBytes) +
                                      " bytes, the most a lesson reads of a file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace zel
