#include "runner/platform/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/cp437.h"
#include "runner/core/failure.h"
#include "runner/platform/regular_files.h"

namespace zel {
namespace {

constexpr char kDosEndOfFile = 0x1A;  // Ctrl+Z, the end of a DOS text file

bool ReadWholeFile(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxReadFileBytes)) {  // it grew after it was opened
      errno = ENOMEM;
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<LineReader> LineReader::Open(std::string_view dos_name, const DriveMap& drives,
                                             Charset charset) {
  if (dos_name.empty()) throw RunFailure(failure::kBadFileName);
  auto path = ResolveExistingPath(dos_name, drives);
  if (!path) throw RunFailure(failure::kFileNotFound);
  int fd = OpenRegularFileForReading(*path);
  std::string text;
  bool ok = ReadWholeFile(fd, text);
  int read_errno = errno;
  ::close(fd);
  if (!ok) throw RunFailure(FailureForErrno(read_errno));
  if (auto eof = text.find(kDosEndOfFile); eof != std::string::npos) text.resize(eof);
  if (charset == Charset::Auto && pc::IsMultibyteUtf8(text)) text = pc::Utf8ToCp437(text);
  return std::unique_ptr<LineReader>(new LineReader(std::move(text)));
}

std::string LineReader::ReadLine() {
  std::string line;
  AppendLine(line);
  return line;
}

void LineReader::AppendLine(std::string& line) {
  if (at_end()) throw RunFailure(failure::kInputPastEnd);
  const char* data = text_.data();
  if (next_lf_ == std::string::npos || next_lf_ < pos_) {
    const void* lf = std::memchr(data + pos_, '\n', text_.size() - pos_);
    next_lf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : text_.size();
  }
  const void* cr = std::memchr(data + pos_, '\r', next_lf_ - pos_);
  const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : next_lf_;
  line.append(data + pos_, end - pos_);
  pos_ = end;
  if (pos_ < text_.size()) {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
}

bool DosFileExists(std::string_view dos_name, const DriveMap& drives) {
  auto path = ResolveExistingPath(dos_name, drives);
  if (!path) return false;
  struct stat st{};
  return ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zel
