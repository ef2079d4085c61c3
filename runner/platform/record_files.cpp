/*
 * Fetches single records by their position in a file. Open resolves the name and passes the
 * descriptor to the object, which owns it until the destructor closes it. ReadRecord measures the
 * file afresh through RecordCount, and pread leaves the file position alone, so calls may come in
 * any order.
 */
#include "runner/platform/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runner/core/failure.h"
#include "runner/platform/regular_files.h"

namespace zel {

std::unique_ptr<RecordFile> RecordFile::Open(std::string_view dos_name, const DriveMap& drives,
                                             int record_length_bytes) {
  // RecordCount divides by the length, so zero must not get past here.
  if (dos_name.empty() || record_length_bytes < 1) throw RunFailure(failure::kBadFileName);
  auto path = ResolveExistingPath(dos_name, drives);
  if (!path) throw RunFailure(failure::kFileNotFound);
  const int fd = OpenRegularFileForReading(*path);
  return std::unique_ptr<RecordFile>(new RecordFile(fd, record_length_bytes));
}

RecordFile::~RecordFile() { ::close(fd_); }

std::optional<std::string> RecordFile::ReadRecord(long number) const {
  if (number < 1 || number > RecordCount()) return std::nullopt;
  std::string record(static_cast<std::size_t>(record_length_bytes_), '\0');
  // With 128-byte records, record 3 starts at byte (3 - 1) * 128 = 256.
  const off_t start = static_cast<off_t>(number - 1) * record_length_bytes_;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::pread(fd_, record.data() + done, record.size() - done,
                              start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RunFailure(failure::kDeviceIoError);
    }
    if (n == 0) return std::nullopt;  // the file was cut short while it was open
    done += static_cast<std::size_t>(n);
  }
  return record;
}

long RecordFile::RecordCount() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) throw RunFailure(failure::kDeviceIoError);
  // The division drops a partial record at the end: 300 bytes at 128 give 2.
  return static_cast<long>(st.st_size / record_length_bytes_);
}

}  // namespace zel
