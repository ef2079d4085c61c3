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

// Reads the file to its end, or, with a line limit, until it holds `max_lines` whole
// lines besides a header line (a Ctrl+Z before them ends it too): what was read past the
// last of them is cut off and the rest of the file is never read. Lines end as
// AppendLine ends them. False with errno set when reading fails, and with errno 0 when
// what would be read passes kMaxReadFileBytes.
bool ReadLines(int fd, std::size_t max_lines, int header_mark, std::string& text) {
  char buffer[65536];
  std::size_t scan = 0;  // where the next line end is looked for
  std::size_t lines = 0;
  bool header_seen = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
    bool done = false;
    for (; max_lines != kAllLines && scan < text.size(); ++scan) {
      const char c = text[scan];
      if (c == kDosEndOfFile) {
        text.resize(scan);
        done = true;
        break;
      }
      if (c != '\n' && c != '\r') continue;
      if (c == '\r') {
        if (scan + 1 == text.size()) break;  // whether an LF follows is in the next chunk
        if (text[scan + 1] == '\n') ++scan;
      }
      if (lines == 0 && !header_seen && static_cast<unsigned char>(text[0]) == header_mark) {
        header_seen = true;  // read beside the lines that are counted
        continue;
      }
      if (++lines == max_lines) {
        text.resize(scan + 1);
        done = true;
        break;
      }
    }
    // Past the limit: the file grew after it was opened, or its first lines are that long.
    if (text.size() > static_cast<std::size_t>(kMaxReadFileBytes)) {
      errno = 0;
      return false;
    }
    if (done) return true;
  }
}

}  // namespace

std::unique_ptr<LineReader> LineReader::Open(std::string_view dos_name, const DriveMap& drives,
                                             Charset charset, std::size_t max_lines, int header_mark) {
  if (dos_name.empty()) throw RunFailure(failure::kBadFileName);
  auto path = ResolveExistingPath(dos_name, drives);
  if (!path) throw RunFailure(failure::kFileNotFound);
  int fd = OpenRegularFileForReading(*path, max_lines == kAllLines ? ReadExtent::Whole : ReadExtent::Leading);
  std::string text;
  bool ok = ReadLines(fd, max_lines, header_mark, text);
  int read_errno = errno;
  ::close(fd);
  if (!ok && read_errno == 0) throw TooLargeToRead(*path);
  if (!ok) throw RunFailure(FailureForErrno(read_errno));
  if (auto eof = text.find(kDosEndOfFile); eof != std::string::npos) text.resize(eof);
  // Decided from what was read: with a line limit, from the lines that are kept.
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
