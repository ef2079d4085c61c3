#include "runner/questions/scoring.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/platform/append_files.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

constexpr int kInfoSlots = 10;  // the information fields ".INF" fills

// The first line of every grade record, by which programs that collect the records
// find where one begins.
constexpr std::string_view kRecordStart = "@@@@@@@";

// Columns of the date-and-time line of a grade record: the date from column 6, the time
// from 22, the number of information lines from 36 and the questions asked from 47.
constexpr std::size_t kDateColumn = 6;
constexpr std::size_t kTimeColumn = 22;
constexpr std::size_t kInfoCountColumn = 36;
constexpr std::size_t kQuestionsColumn = 47;

void PadToColumn(std::string& line, std::size_t column) {
  if (line.size() < column - 1) line.resize(column - 1, ' ');
}

std::string DateAndTimeLine(const RunnerState& s, int info_lines) {
  std::string line;
  PadToColumn(line, kDateColumn);
  line += s.platform.DateText();
  PadToColumn(line, kTimeColumn);
  line += s.platform.TimeText();
  PadToColumn(line, kInfoCountColumn);
  line += PrintedNumber(info_lines);
  PadToColumn(line, kQuestionsColumn);
  line += PrintedNumber(s.QuestionsAsked);
  return line;
}



// The report, into the file `file_name` too when there is one.
void GradeReportTo(RunnerState& s, const std::optional<std::string>& file_name) {
  const std::string& line = s.CurrentLine;
  AppendFile* file = nullptr;
  if (file_name) {
    s.ResultFile.reset();
    s.ResultFile = AppendFile::Open(*file_name, s.platform.drives());
    file = s.ResultFile.get();
  }
  const bool summary = line.find("SUMMARY") != std::string::npos;
  const bool to_screen = file == nullptr || line.find("SCREEN") != std::string::npos;
  Platform& p = s.platform;

  int info_lines = 0;
  for (int n = 1; n <= kInfoSlots; ++n) {
    if (s.InfoFieldSet[n] == 1) ++info_lines;
  }
  // The file's record is built whole and written at the end in one piece.
  std::vector<std::string> record;
  if (file) {
    record.emplace_back(kRecordStart);
    record.push_back(DateAndTimeLine(s, info_lines));
    record.emplace_back(summary ? " SUMMARY" : "");
    for (int n = 1; n <= kInfoSlots; ++n) {
      if (s.InfoFieldSet[n] == 1) record.push_back(s.InfoField[n]);
    }
  }

  s.WrongCount = 0;
  if (to_screen) {
    p.NewLine();
    p.PrintLine(PrintedNumber(s.QuestionsAsked) + " Questions asked.");
    p.NewLine();
  }
  for (int i = 1; i <= s.QuestionsAsked; ++i) {
    if (s.TryLog[i] == 0) ++s.WrongCount;
    if (file && !summary) {
      record.push_back("Q#:" + PrintedNumber(i) + "TRY:" + PrintedNumber(s.TryLog[i]));
    }
  }
  s.RightCount = s.QuestionsAsked - s.WrongCount;
  const float percentage = PercentageRight(s.RightCount, s.QuestionsAsked);
  if (to_screen) {
    p.PrintLine("You answered " + PrintedNumber(s.RightCount) + " correctly.");
    p.PrintLine("Your percentage score is " + PrintedNumber(percentage) + "%");
  }
  if (file) {
    record.push_back("SUMMARY RIGHT:" + PrintedNumber(s.RightCount) + " of " +
                     PrintedNumber(s.QuestionsAsked) + " = " + PrintedNumber(percentage) + "%");
    file->WriteRecord(record);
  }
}

}  // namespace

void GradeReport(RunnerState& s) {
  const std::optional<std::string> file_name = WordAfterKeyword(s.CurrentLine, "FILE=");
  if (file_name) {
    s.WritingResults(*file_name, [&] { GradeReportTo(s, file_name); });
  } else {
    GradeReportTo(s, file_name);
  }
}

}  // namespace zel
