// Text files that lines are only ever appended to: the result file of ".REC" and the
// grade records of the grade report. Each line goes to the file in one write on a
// descriptor opened for appending, with nothing held back in a buffer, so every line
// written before is in the file whatever happens to the run later.
#pragma once

#include <memory>
#include <string_view>

#include "runner/platform/dos_files.h"

namespace zel {

class AppendFile {
 public:
  // Opens a file named the DOS way for appending; a missing file is created with the
  // name as written. Throws RunFailure (bad file name, path not found, permission
  // denied, ...) when it cannot be opened.
  static std::unique_ptr<AppendFile> Open(std::string_view dos_name, const DriveMap& drives);

  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Appends the code page 437 text and the line end CR LF. Throws RunFailure (disk full,
  // device I/O error, ...) when the line cannot be written whole.
  void WriteLine(std::string_view cp437);

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace zel
