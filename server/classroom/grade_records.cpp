/*
 * Turns the text of a grade file into records, and grade rows into CSV. The parser splits the text
 * into lines, finds a marker line and gathers what follows until a summary line completes the
 * record. Text that does not fit is passed over without an error.
 */
#include "server/classroom/grade_records.h"

#include <sstream>

namespace classroom {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A newline at the very end adds no empty last line, and a last line without one is still kept.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "SUMMARY RIGHT: 3  of  4  =  75 %"
bool ParseSummary(const std::string& line, GradeRecord& record) {
  static const std::string kHead = "SUMMARY RIGHT:";
  if (line.rfind(kHead, 0) != 0) return false;
  std::istringstream in(line.substr(kHead.size()));
  std::string of, equals, percent;
  if (!(in >> record.right >> of >> record.asked >> equals >> percent) || of != "of" || equals != "=") return false;
  // With the number missing, the percent sign itself is read in its place.
  if (percent == "%") return false;
  record.percent = percent;
  return true;
}

std::string CsvField(const std::string& field) {
  std::string text = field;
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos) text = "'" + text;
  // The apostrophe is in this set so that a field given one above is also quoted: =1+2 becomes
  // "'=1+2".
  if (text.find_first_of(",\"\r\n'") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<GradeRecord> ParseGradeRecords(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<GradeRecord> records;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "@@@@@@@" || i + 2 >= lines.size()) continue;
    GradeRecord record;
    const std::string& stamp = lines[i + 1];
    // The time is the last part read, 8 characters from offset 21, so 29 is the least length that
    // holds it.
    if (stamp.size() < 29) continue;
    record.date = stamp.substr(5, 10);
    record.time = stamp.substr(21, 8);
    std::size_t j = i + 3;
    bool whole = false;
    // A new marker before any summary means the record was cut short, and it is dropped.
    for (; j < lines.size() && lines[j] != "@@@@@@@"; ++j) {
      if (ParseSummary(lines[j], record)) {
        whole = true;
        break;
      }
      if (lines[j].rfind("Q#:", 0) != 0) record.info.push_back(Trim(lines[j]));
    }
    if (whole) records.push_back(std::move(record));
    i = j - (j < lines.size() && lines[j] == "@@@@@@@" ? 1 : 0);
  }
  return records;
}

std::string GradesCsv(const std::vector<GradeRow>& rows) {
  std::string out = "student,course,lesson,file,record,taken,asked,right,percent\r\n";
  for (const GradeRow& r : rows) {
    out += CsvField(r.student) + "," + CsvField(r.course) + "," + CsvField(r.lesson) + "," + CsvField(r.file) + "," +
           std::to_string(r.record) + "," + CsvField(r.taken) + "," + std::to_string(r.asked) + "," +
           std::to_string(r.right) + "," + CsvField(r.percent) + "\r\n";
  }
  return out;
}

}  // namespace classroom
