#include "runner/questions/question_paragraph.h"

#include <string>
#include <string_view>
#include <vector>

#include "runner/script/lesson_loader.h"
#include "runner/core/arguments.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/text_mode_switch.h"
#include "runner/script/leave_requests.h"
#include "runner/platform/platform.h"
#include "runner/questions/ask_question.h"
#include "runner/questions/scoring.h"

namespace zel {
namespace {

bool BeginsWith(std::string_view line, char c) { return !line.empty() && line[0] == c; }

// Appends to a table as long as it has room; what goes beyond is not stored.
void Append(std::vector<std::string>& table, int capacity, const std::string& line) {
  if (static_cast<int>(table.size()) < capacity) table.push_back(line);
}

// The lines after line `at` (counted from 0) up to, not including, the next line that
// begins with "@".
std::vector<std::string> ResponseBlock(const std::vector<std::string>& lines, std::size_t at) {
  std::vector<std::string> block;
  for (std::size_t i = at + 1; i < lines.size() && !BeginsWith(lines[i], '@'); ++i) {
    block.push_back(lines[i]);
  }
  return block;
}

// Stores a block in a response table and notes its place in the entry.
void StoreResponses(AnswerEntry& entry, std::vector<std::string>& table, int capacity,
                    const std::vector<std::string>& block) {
  entry.first_response = static_cast<int>(table.size()) + 1;
  for (const std::string& line : block) Append(table, capacity, line);
  entry.last_response = static_cast<int>(table.size());
}

// The rule of a "@RIGHT" line. Each option word present overrides the ones before:
// "NUMERIC" beats "LIST", which beats "DECIMAL".
MatchMode RightMode(const std::string& line, int& auto_enter) {
  MatchMode mode = MatchMode::Contains;
  if (Contains(line, "EXACT")) {
    mode = MatchMode::Exact;
    if (Contains(line, "NOCASE")) mode = MatchMode::ExactNoCase;
  }
  if (Contains(line, "DECIMAL")) mode = MatchMode::Numeric;
  if (Contains(line, "LIST")) mode = MatchMode::List;
  if (Contains(line, "NUMERIC")) mode = MatchMode::Numeric;
  if (Contains(line, "FORCE")) {
    mode = MatchMode::Forced;
    if (Contains(line, "NOCASE")) mode = MatchMode::ForcedNoCase;
  }
  if (mode == MatchMode::Forced || mode == MatchMode::ForcedNoCase) {
    auto_enter = Contains(line, "AUTO") ? 1 : 0;
  }
  if (Contains(line, "SOUNDEX")) mode = MatchMode::SoundsLike;
  return mode;
}

// The rule of a "@WRONG" line: here "DECIMAL" beats "LIST", which beats "NUMERIC", and
// "FORCE" means nothing.
MatchMode WrongMode(const std::string& line) {
  MatchMode mode = MatchMode::Contains;
  if (Contains(line, "EXACT")) {
    mode = MatchMode::Exact;
    if (Contains(line, "NOCASE")) mode = MatchMode::ExactNoCase;
  }
  if (Contains(line, "NUMERIC")) mode = MatchMode::Numeric;
  if (Contains(line, "LIST")) mode = MatchMode::List;
  if (Contains(line, "DECIMAL")) mode = MatchMode::Numeric;
  if (Contains(line, "SOUNDEX")) mode = MatchMode::SoundsLike;
  return mode;
}

// Answer texts of the rules that compare in upper case are stored upper-cased.
std::string StoredAnswer(std::string text, MatchMode mode) {
  if (mode == MatchMode::Contains || mode == MatchMode::ExactNoCase) UpcaseAscii(text);
  return text;
}

// The number of tries a "@TRI" line allows: the number after its first blank, whole,
// halves to even; none, no blank or 0 is one try.
int TriesOf(const std::string& line) {
  const std::optional<std::string_view> argument = TextAfterFirstBlank(line);
  if (!argument) return 1;
  const int tries = RoundedValue(*argument);
  return tries == 0 ? 1 : tries;
}

void ResetTables(QuestionState& q) {
  q.QuestionText.clear();
  q.RightEntries.clear();
  q.RightResponses.clear();
  q.WrongEntries.clear();
  q.wrong_entry_count = 0;
  q.WrongResponses.clear();
  q.OtherWrongResponses.clear();
  q.FinalResponses.clear();
  q.AutoEnter = 0;
  q.MaxTries = 1;
}

}  // namespace

void CollectParagraph(RunnerState& s) {
  QuestionState& q = s.question;
  q.ParagraphLines.clear();
  while (TakeNextLine(s) == LineTaken::Taken) {
    std::string& line = s.CurrentLine;
    if (BeginsWith(line, '@') || BeginsWith(line, '.')) UpcaseOutsideLiteral(line);
    Append(q.ParagraphLines, kMaxParagraphLines, line);
    if (CommandWordOf(line) == "@END") return;
  }
}

ParagraphAnalysis AnalyseParagraph(RunnerState& s) {
  QuestionState& q = s.question;
  Platform& p = s.platform;
  const std::vector<std::string>& lines = q.ParagraphLines;
  ResetTables(q);

  // The question text is every line before the "@READ" line that is no "@" command.
  std::size_t read_at = 0;
  while (read_at < lines.size() && CommandWordOf(lines[read_at]) != "@REA") ++read_at;
  for (std::size_t i = 0; i < read_at && i < lines.size(); ++i) {
    if (!BeginsWith(lines[i], '@')) Append(q.QuestionText, kMaxQuestionTextLines, lines[i]);
  }
  if (read_at == lines.size()) {
    p.PrintLine("ERROR-----MISSING @READ IN A QUESTION PARAGRAPH");
    s.NoteScriptError("ERROR-----MISSING @READ IN A QUESTION PARAGRAPH");
    SwitchToTextMode(s);
    p.ClearScreen();
    return ParagraphAnalysis::Stopped;
  }
  // An empty prompt keeps the one the previous paragraph left.
  const std::string prompt = LiteralParameterOf(lines[read_at]);
  if (!prompt.empty()) q.AnswerPrompt = prompt;

  for (const std::string& line : lines) {
    if (CommandWordOf(line) == "@TRI") {
      q.MaxTries = TriesOf(line);
      break;
    }
  }

  bool any_right = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (CommandWordOf(lines[i]) != "@RIG") continue;
    any_right = true;
    AnswerEntry entry;
    entry.text = LiteralParameterOf(lines[i]);
    if (entry.text.empty()) {
      p.PrintLine("MISSING Answer in @RIGHT");
      s.StatusFlag = kStatusFailed;
      return ParagraphAnalysis::Stopped;
    }
    entry.mode = RightMode(lines[i], q.AutoEnter);
    entry.text = StoredAnswer(entry.text, entry.mode);
    if (static_cast<int>(q.RightEntries.size()) == kMaxRightEntries) continue;
    StoreResponses(entry, q.RightResponses, kMaxRightResponses, ResponseBlock(lines, i));
    q.RightEntries.push_back(entry);
  }
  if (!any_right) {
    p.PrintLine("MISSING @Right");
    s.StatusFlag = kStatusFailed;
    return ParagraphAnalysis::Stopped;
  }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (CommandWordOf(line) != "@WRO") continue;
    const std::vector<std::string> block = ResponseBlock(lines, i);
    AnswerEntry entry;
    entry.text = LiteralParameterOf(line);
    if (entry.text.empty()) {
      std::vector<std::string>& table = Contains(line, "FINAL") ? q.FinalResponses : q.OtherWrongResponses;
      const int capacity = Contains(line, "FINAL") ? kMaxFinalResponses : kMaxOtherWrongResponses;
      for (const std::string& response : block) Append(table, capacity, response);
      continue;
    }
    if (block.empty()) {
      // A wrong answer must say something to the student; the entry is dropped.
      p.PrintLine("ERROR IN @WRONG");
      s.NoteScriptError("ERROR IN @WRONG");
      p.PrintLine(line);
      continue;
    }
    ++q.wrong_entry_count;
    // Entries beyond the table are only counted; the try loop reports them.
    if (q.wrong_entry_count > kMaxWrongEntries) continue;
    entry.mode = WrongMode(line);
    entry.text = StoredAnswer(entry.text, entry.mode);
    StoreResponses(entry, q.WrongResponses, kMaxWrongResponses, block);
    q.WrongEntries.push_back(entry);
  }
  return ParagraphAnalysis::Complete;
}

void QuestionParagraph(RunnerState& s) {
  QuestionState& q = s.question;
  q.NoCountFlag = Contains(s.CurrentLine, "NOCOUNT") ? 1 : 0;
  CollectParagraph(s);
  if (AnalyseParagraph(s) == ParagraphAnalysis::Complete) {
    const AskOutcome outcome = AskQuestion(s);
    // A question left with Esc or a function key has no result of its own to log.
    if (q.NoCountFlag == 0 && outcome == AskOutcome::Judged) LogQuestion(s);
  }
  q.NoCountFlag = 0;
  if (s.EndOfLesson == 1) EndOfLessonSequence(s, EndEntry::FromLoop);
}

}  // namespace zel
