/*
 * Reads whole files, splits and joins their lines, and replaces files so that the old content
 * stands until the new is complete. Replacement has two steps that agree on a name through
 * PendingName: the new bytes go to a file beside the target and are flushed to disk, then
 * CommitFile renames that file over the target. ReplaceFile and ReplaceFileWith run both steps,
 * except for devices, which are written directly. Failures come back as false or an empty
 * optional, with the reason in error.
 */
#include "tools/whole_text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zeltool {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr char kDosEndOfFile = 0x1A;  // Ctrl+Z

std::string Reason(int error_number) { return std::strerror(error_number); }

// Where an output named `path` lands: a link is followed to the file it names, so that
// the link stays a link and the file it names gets the new text.
std::string OutputTarget(const std::string& path) {
  // realpath allocates the name with malloc, hence free as the deleter. It fails for a file that
  // does not exist yet, and then the path is used as given.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// An output that exists and is no regular file (/dev/null, a terminal, a pipe) is
// written into as it stands: renaming a new file over it would replace the device.
bool IsDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// 0 when every byte went out, else the reason.
int WriteAllBytes(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk, since retrying it could loop for
    // ever.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool WriteInto(const std::string& path, const std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  int failed = WriteAllBytes(fd, bytes);
  // The descriptor is closed in either case, but an error from close counts only if the write had
  // none, so the first reason is kept.
  if (::close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0) return true;
  error = Reason(failed);
  return false;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, std::string& error) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = Reason(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  if (std::ferror(file.get())) {  // a folder opens, but does not read
    error = Reason(errno);
    return std::nullopt;
  }
  return bytes;
}

std::string TextBeforeEndOfFileMark(std::string text) {
  if (const std::size_t mark = text.find(kDosEndOfFile); mark != std::string::npos) {
    text.resize(mark);
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    // A CR LF pair counts as one line end: for a, CR, LF, b the first end is 1 and start moves on
    // to 3. A line end that closes the text adds no empty line after it.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
  }
  return lines;
}

bool WriteDosLines(const std::string& path, const std::vector<std::string>& lines,
                   std::string& error) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return ReplaceFile(path, bytes, error);
}

// The pending file lies in the folder of the resolved target, because rename cannot cross file
// systems.
std::string PendingName(const std::string& path) { return OutputTarget(path) + ".new"; }

bool WritePendingFile(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string temp = PendingName(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  int failed = WriteAllBytes(fd, bytes);
  // The data must be on disk before CommitFile renames the file, or a crash could leave the
  // target's name on incomplete content.
  if (failed == 0 && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && failed == 0) failed = errno;  // a full disk may show only here
  if (failed == 0) return true;
  error = Reason(failed);
  ::unlink(temp.c_str());
  return false;
}

bool CommitFile(const std::string& path, std::string& error) {
  const std::string target = OutputTarget(path);
  if (::rename(PendingName(path).c_str(), target.c_str()) != 0) {
    error = Reason(errno);
    ::unlink(PendingName(path).c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const std::string folder =
      target.find('/') == std::string::npos ? "." : target.substr(0, target.rfind('/') + 1);
  // A folder that cannot be opened or flushed does not count as a failure, because the rename has
  // already taken place.
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  if (IsDevice(path)) return WriteInto(path, bytes, error);
  return WritePendingFile(path, bytes, error) && CommitFile(path, error);
}

bool ReplaceFileWith(const std::string& path,
                     const std::function<bool(const std::string& temp_path, std::string& error)>& write,
                     std::string& error) {
  // For a device the callback gets the path itself, and no flush or rename follows.
  if (IsDevice(path)) return write(path, error);
  const std::string temp = PendingName(path);
  bool ok = write(temp, error);
  if (ok) {
    // The callback wrote through a handle of its own, so the file is opened again here just to
    // flush it before the rename.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (!ok) error = Reason(errno);
    if (fd >= 0) ::close(fd);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  return CommitFile(path, error);
}

}  // namespace zeltool
