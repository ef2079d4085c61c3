#include "runner/questions/question_bank.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/script/leave_requests.h"
#include "runner/platform/platform.h"
#include "runner/questions/ask_question.h"
#include "runner/questions/question_paragraph.h"
#include "runner/questions/scoring.h"

namespace zel {
namespace {

constexpr std::string_view kBankErrorLine =
    "ERROR in accessing QBANK, possibly not an QD ver. 3 database ";

// Reading a bank's records goes through the runner's file services, which report a
// failed read as a run-time failure; to the lesson that is one more unreadable bank.
template <typename Read>
auto Guarded(Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const RunFailure&) {
    return std::nullopt;
  }
}

// A signed 16-bit little-endian number at `offset` of a record.
int Int16At(const std::string& record, std::size_t offset) {
  const auto low = static_cast<unsigned char>(record[offset]);
  const auto high = static_cast<unsigned char>(record[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

bool AllBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

void RestoreBankCharacters(std::string& line) {
  for (char& c : line) {
    const int code = static_cast<unsigned char>(c);
    if (code >= kBankShiftOffset) c = static_cast<char>(code - kBankShiftOffset);
  }
}

void RemoveTrailingBlanks(std::string& line) {
  const std::size_t last = line.find_last_not_of(' ');
  line.erase(last == std::string::npos ? 0 : last + 1);
}

// The error line, a typed line ended by Enter, and the sequence does not run.
void BankFailure(RunnerState& s) {
  s.platform.Print(std::string(kBankErrorLine) + s.PressEnterPrompt);
  s.NoteScriptError(std::string(kBankErrorLine));
  s.platform.InputLine();
  s.StatusFlag = kStatusFailed;
  s.BankSequenceActive = 0;
}

// The bank name after the first "=", up to the next blank, with the path prefix in
// front unless it names a drive.
std::string BankNameOf(const RunnerState& s, const std::string& line, std::size_t equals) {
  const std::size_t start = equals + 1;
  const std::size_t blank = line.find(' ', start);
  std::string name = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
  if (name.find(':') == std::string::npos) name = s.PathPrefix + name;
  return name;
}

// How the picks of a "PICK(" list were taken.
enum class Picks { Taken, Failed };

// The question numbers of a list "3,1,2", in order. A number below 1 fails; one above
// the bank's size fails with its own line first.
Picks TakeListedPicks(RunnerState& s, std::string_view picks) {
  QuestionBankState& b = s.bank;
  for (std::size_t start = 0;;) {
    const std::size_t comma = picks.find(',', start);
    const std::string_view part =
        picks.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A number too large for 16 bits is above any bank's size, one too small below 1.
    const double value = NumericValue(part);
    const int pick = value >= 32767.5 ? 32767 : value < 0.5 ? 0 : RoundedInteger(value);
    b.PickList.push_back(pick);
    ++b.PickCount;
    if (pick < 1) return Picks::Failed;
    if (pick > b.BankSize) {
      s.platform.PrintLine("REQUEST BEYOND MAXIMUM");
      return Picks::Failed;
    }
    if (comma == std::string_view::npos) return Picks::Taken;
    start = comma + 1;
  }
}

// A uniform number in [0, 1) from the runner's one generator.
double UniformDraw(RunnerState& s) {
  return static_cast<double>(s.random()) / 4294967296.0;  // 2 to the 32nd
}

// Replaces the picks by `count` different questions drawn from lo..hi: one pick n asks
// n of the whole bank, two picks a, b every question from a to b, three or more n, a, b
// asks n from a to b, and "ALL" every question of the bank.
Picks DrawRandomPicks(RunnerState& s, bool all) {
  QuestionBankState& b = s.bank;
  const std::vector<int> given = b.PickList;
  int count = b.BankSize;
  int lo = 1;
  int hi = b.BankSize;
  if (!all && given.size() == 1) {
    count = given[0];
  } else if (!all) {
    const std::size_t range_at = given.size() == 2 ? 0 : 1;
    lo = std::min(given[range_at], given[range_at + 1]);
    hi = std::max(given[range_at], given[range_at + 1]);
    count = given.size() == 2 ? hi - lo + 1 : given[0];
  }
  const int range_size = hi - lo + 1;
  if (count > range_size) {
    s.platform.PrintLine("REQUESTED TOO MANY PICKS");
    return Picks::Failed;
  }
  // A question drawn before is drawn again; the table of those drawn makes the test
  // quick for large banks.
  std::vector<char> drawn(static_cast<std::size_t>(range_size), 0);
  b.PickList.assign(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    int r = 0;
    do {
      r = lo + static_cast<int>(UniformDraw(s) * range_size);
    } while (drawn[static_cast<std::size_t>(r - lo)] != 0);
    drawn[static_cast<std::size_t>(r - lo)] = 1;
    b.PickList[static_cast<std::size_t>(i)] = r;
  }
  b.PickCount = count;
  return Picks::Taken;
}

// Everything "@QBA" does before the sequence runs; false when it failed.
bool OpenAndPick(RunnerState& s) {
  QuestionBankState& b = s.bank;
  const std::string& line = s.CurrentLine;
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = BankNameOf(s, line, equals);
  if (SearchDosDirectory(name + ".QD3", s.platform.drives()).empty()) return false;

  b.index_file.reset();
  b.text_file.reset();
  const DriveMap& drives = s.platform.drives();
  try {
    b.index_file = RecordFile::Open(name + ".QD3", drives, kBankIndexRecordBytes);
  } catch (const RunFailure&) {
    return false;
  }
  // A missing text file shows when a question is loaded from it.
  try {
    b.text_file = RecordFile::Open(name + ".QDR", drives, kBankTextRecordBytes);
  } catch (const RunFailure&) {
  }

  const auto size = Guarded([&] { return ReadBankSize(*b.index_file); });
  if (!size || *size < 1) return false;
  b.BankSize = *size;
  b.PickList.clear();
  b.PickList.reserve(static_cast<std::size_t>(std::max(*size, 64)));

  const std::size_t pick_at = line.find("PICK(");
  if (pick_at == std::string::npos) return true;  // nothing to ask
  const std::size_t close = line.find(')');
  if (close == std::string::npos || close < pick_at) return false;
  const std::string_view picks = std::string_view(line).substr(pick_at + 5, close - pick_at - 5);

  const bool all = UpcasedAscii(picks).find("ALL") != std::string::npos;
  if (all) {
    for (int q = 1; q <= b.BankSize; ++q) b.PickList.push_back(q);
    b.PickCount = b.BankSize;
  } else if (TakeListedPicks(s, picks) == Picks::Failed) {
    return false;
  }
  if (line.find("RAND") == std::string::npos) return true;
  return DrawRandomPicks(s, all) == Picks::Taken;
}

}  // namespace

std::vector<std::string> SplitBankText(const std::vector<std::string>& records, char separator,
                                       int line_capacity) {
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < records.size(); ++r) {
    std::string_view rest = records[r];
    if (lines.empty()) lines.emplace_back();
    for (;;) {
      const std::size_t at = rest.find(separator);
      if (at == std::string_view::npos) {
        lines.back() += rest;
        break;
      }
      lines.back() += rest.substr(0, at);
      rest.remove_prefix(at + 1);
      if (r + 1 == records.size() && AllBlanks(rest)) break;
      lines.emplace_back();
    }
  }
  // Lines beyond the capacity are not stored.
  if (static_cast<int>(lines.size()) > line_capacity) {
    lines.resize(static_cast<std::size_t>(std::max(line_capacity, 0)));
  }
  for (std::string& line : lines) RestoreBankCharacters(line);
  return lines;
}

std::optional<int> ReadBankSize(const RecordFile& index_file) {
  const auto header = index_file.ReadRecord(1);
  if (!header || (*header)[kBankVersionOffset] != kBankVersion) return std::nullopt;
  return Int16At(*header, 0);
}

std::optional<std::vector<std::string>> ReadBankQuestionLines(const RecordFile& index_file,
                                                              const RecordFile* text_file,
                                                              int question, char separator,
                                                              int line_capacity) {
  const auto entry = index_file.ReadRecord(static_cast<long>(question) + 1);
  if (!entry || text_file == nullptr) return std::nullopt;
  const int first = Int16At(*entry, kBankFirstTextOffset);
  const int last = Int16At(*entry, kBankLastTextOffset);
  // The text must be records that the text file holds: checked before any is read, so
  // that numbers from a damaged index cost nothing.
  if (first < 1 || last < first || last > text_file->RecordCount()) return std::nullopt;
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(last - first + 1));
  for (int r = first; r <= last; ++r) {
    auto record = text_file->ReadRecord(r);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  std::vector<std::string> lines = SplitBankText(records, separator, line_capacity);
  for (std::string& line : lines) RemoveTrailingBlanks(line);
  return lines;
}

BankLoad LoadBankQuestion(RunnerState& s) {
  QuestionBankState& b = s.bank;
  ++s.question_bank_index;
  const int question = b.PickList.at(static_cast<std::size_t>(s.question_bank_index - 1));
  std::vector<std::string>& paragraph = s.question.ParagraphLines;
  paragraph.clear();
  if (!b.index_file) return BankLoad::Failed;
  const auto lines = Guarded([&] {
    return ReadBankQuestionLines(*b.index_file, b.text_file.get(), question, s.field_separator,
                                 s.question_bank_limit);
  });
  if (!lines) return BankLoad::Failed;
  for (std::string line : *lines) {
    if (!line.empty() && (line[0] == '@' || line[0] == '.')) UpcaseOutsideLiteral(line);
    RemoveTrailingBlanks(line);
    if (static_cast<int>(paragraph.size()) < kMaxParagraphLines) paragraph.push_back(std::move(line));
  }
  return BankLoad::Loaded;
}

void OpenQuestionBank(RunnerState& s) {
  s.BankSequenceActive = 1;
  s.StatusFlag = kStatusOk;
  s.bank.PickCount = 0;
  s.question_bank_index = 0;
  s.question.ParagraphLines.clear();
  if (!OpenAndPick(s)) BankFailure(s);
}

void QuestionBankCommand(RunnerState& s) { OpenQuestionBank(s); }

void RunBankSequenceStep(RunnerState& s) {
  if (s.question_bank_index + 1 > s.bank.PickCount) {
    s.BankSequenceActive = 0;
    return;
  }
  if (LoadBankQuestion(s) == BankLoad::Failed) {
    BankFailure(s);
    return;
  }
  if (AnalyseParagraph(s) == ParagraphAnalysis::Complete) {
    if (AskQuestion(s) == AskOutcome::Judged) {
      // Bank questions are always counted.
      LogQuestion(s);
    } else {
      // Esc or a function key ends this question only; the sequence goes on.
      s.EscPending = 0;
      s.FunctionKeyPending = 0;
    }
  }
  if (s.EndOfLesson == 1) EndOfLessonSequence(s, EndEntry::FromLoop);
}

}  // namespace zel
