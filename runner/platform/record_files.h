// Random-access files of fixed-length records, numbered from 1, read one record at a
// time: a record is fetched from its place in the file when it is asked for, so that a
// large file is never read whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/dos_files.h"

namespace zel {

class RecordFile {
 public:
  // Opens an existing file named the DOS way for reading records of `record_length_bytes`.
  // Throws RunFailure (file not found, bad name, ...) when it cannot be opened.
  static std::unique_ptr<RecordFile> Open(std::string_view dos_name, const DriveMap& drives,
                                          int record_length_bytes);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int record_length_bytes() const { return record_length_bytes_; }

  // The bytes of record `number`; nothing when the number is below 1 or the file does
  // not hold the whole record. Throws RunFailure (device I/O error) when reading fails.
  std::optional<std::string> ReadRecord(long number) const;

  // How many whole records the file holds now.
  long RecordCount() const;

 private:
  RecordFile(int fd, int record_length_bytes) : fd_(fd), record_length_bytes_(record_length_bytes) {}
  int fd_;
  int record_length_bytes_;
};

}  // namespace zel
