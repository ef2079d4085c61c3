// Reading the grade records that lessons append to their grade files, and the teacher's
// table of them as CSV. The files themselves are never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/classroom/storage.h"

namespace classroom {

struct GradeRecord {
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM:SS
  std::vector<std::string> info;  // the student information lines
  std::int64_t asked = 0;
  std::int64_t right = 0;
  std::string percent;  // as printed, e.g. "75", "66.66666", ".390625"
};

// The whole records in `text` (lines ended by CR LF or LF), in file order. A record cut
// short (no summary line yet) is left out.
std::vector<GradeRecord> ParseGradeRecords(const std::string& text);

// The table as CSV (RFC 4180, CRLF lines) with a header line. A field that a spreadsheet
// would take for a formula gets a leading apostrophe.
std::string GradesCsv(const std::vector<GradeRow>& rows);

}  // namespace classroom
