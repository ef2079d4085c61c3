#include "runner/platform/append_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runner/core/failure.h"

namespace zel {

std::unique_ptr<AppendFile> AppendFile::Open(std::string_view dos_name, const DriveMap& drives) {
  if (dos_name.empty()) throw RunFailure(failure::kBadFileName);
  const auto path = ResolvePathForCreate(dos_name, drives);
  if (!path) throw RunFailure(failure::kPathNotFound);
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw RunFailure(FailureForErrno(errno));
  return std::unique_ptr<AppendFile>(new AppendFile(fd));
}

AppendFile::~AppendFile() { ::close(fd_); }

void AppendFile::WriteLine(std::string_view cp437) {
  std::string line(cp437);
  line += "\r\n";
  // One write puts the whole line at the end of the file; a write that stops short
  // (a signal, a nearly full disk) goes on with the rest.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(fd_, line.data() + done, line.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw RunFailure(FailureForErrno(errno));
    }
    if (written == 0) throw RunFailure(failure::kDiskFull);
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace zel
