#include "runner/platform/append_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runner/core/failure.h"

namespace zel {
namespace {

// Holds the file's exclusive lock for as long as it lives. Where the file system keeps
// no locks the record is written all the same, in its one write.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<AppendFile> AppendFile::Open(std::string_view dos_name, const DriveMap& drives) {
  if (dos_name.empty()) throw RunFailure(failure::kBadFileName);
  const auto path = ResolvePathForCreate(dos_name, drives);
  if (!path) throw RunFailure(failure::kPathNotFound);
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw RunFailure(FailureForErrno(errno));
  return std::unique_ptr<AppendFile>(new AppendFile(fd));
}

AppendFile::~AppendFile() { ::close(fd_); }

void AppendFile::WriteLine(std::string_view cp437) { WriteRecord({std::string(cp437)}); }

void AppendFile::WriteRecord(const std::vector<std::string>& cp437_lines) {
  std::string record;
  for (const std::string& line : cp437_lines) {
    record += line;
    record += "\r\n";
  }
  Append(record);
}

void AppendFile::Append(std::string_view bytes) {
  FileLock lock(fd_);
  struct stat before {};
  if (::fstat(fd_, &before) != 0) throw RunFailure(FailureForErrno(errno));
  // The record goes in one write; a write that stops short (a signal) goes on with the
  // rest, which the lock keeps next to it. One that fails (a full disk) takes back what
  // it wrote, so that no half record is left for the next one to be glued to.
  int failed_errno = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_errno = written < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  if (failed_errno == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL) failed_errno = errno;
  if (failed_errno != 0) {
    while (::ftruncate(fd_, before.st_size) != 0 && errno == EINTR) {
    }
    throw RunFailure(FailureForErrno(failed_errno));
  }
}

}  // namespace zel
