#include "tools/whole_text_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
  }
  return lines;
}

void RemovePartlyWrittenFile(const std::string& path) {
  // Only a file of its own: a device or a link named as the output stays where it is.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = Reason(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;  // a full disk may show only here
  if (written && closed) return true;
  error = Reason(written ? errno : write_error);
  RemovePartlyWrittenFile(path);
  return false;
}

bool WriteDosLines(const std::string& path, const std::vector<std::string>& lines,
                   std::string& error) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return WriteWholeFile(path, bytes, error);
}

}  // namespace zeltool
