// Text files that records are only ever appended to: the result file of ".REC" and the
// grade records of the grade report. A record (one line or several) is built whole and
// goes to the file in one write on a descriptor opened for appending, under an
// exclusive lock that other runs sharing the file take too, and is flushed to the disk
// before the call returns: records of runs that share a folder never mix, a record the
// lesson went past survives a killed run or a power loss, and a record that does not
// fit (a full disk) leaves nothing behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  // Appends the code page 437 text and the line end CR LF as one record.
  void WriteLine(std::string_view cp437);
  // Appends the lines, each ended by CR LF, as one record. Throws RunFailure (disk full,
  // device I/O error, ...) when the record cannot be written whole and flushed; the
  // file is then cut back to where it ended before.
  void WriteRecord(const std::vector<std::string>& cp437_lines);

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  void Append(std::string_view bytes);
  int fd_;
};

}  // namespace zel
