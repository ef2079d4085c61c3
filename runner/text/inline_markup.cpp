#include "runner/text/inline_markup.h"

#include <algorithm>
#include <cmath>

#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/state/grade.h"

namespace zel {
namespace {

// Replacements one pass makes at most, and the longest line it builds: an author's
// field that holds its own code would otherwise make the scan endless.
constexpr int kMaxReplacements = 256;
constexpr std::size_t kMaxLineLength = 32767;  // the longest string of the PC's BASIC

constexpr int kFirstComputedField = 11;  // 11 to 13: right, wrong and percentage
constexpr int kLastComputedField = 13;
constexpr int kLastSetField = 10;

bool Marked(const StudentMarks& marks, std::size_t i) { return i < marks.size() && marks[i]; }

// True when no byte from `first` to `last` is the student's.
bool AuthorWritten(const StudentMarks& marks, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i) {
    if (Marked(marks, i)) return false;
  }
  return true;
}

// The first `what` at or after `from` that the author wrote.
std::size_t FindAuthorText(const std::string& line, const StudentMarks& marks, std::size_t from,
                           std::string_view what) {
  for (std::size_t p = line.find(what, from); p != std::string::npos; p = line.find(what, p + 1)) {
    if (AuthorWritten(marks, p, p + what.size() - 1)) return p;
  }
  return std::string::npos;
}

void Replace(std::string& line, StudentMarks& marks, std::size_t pos, std::size_t length,
             const std::string& text, bool student) {
  line.replace(pos, length, text);
  const auto at = marks.begin() + static_cast<std::ptrdiff_t>(pos);
  marks.erase(at, at + static_cast<std::ptrdiff_t>(length));
  marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(pos), text.size(), student);
}

// The text of a field code, and whether the student typed it.
struct FieldText {
  bool resolved = false;
  std::string text;
  bool typed = false;
};

FieldText FieldCodeText(RunnerState& s, const std::string& word) {
  const std::size_t blank = word.find(' ');
  if (blank == std::string::npos) return {};
  const double number = NumericValue(std::string_view(word).substr(blank));
  if (!(number > -32768.5 && number < 32767.5)) return {};
  const int n = RoundedInteger(number);
  if (n >= kFirstComputedField && n <= kLastComputedField) {
    Grade grade = ComputeGrade(s);
    s.InfoField[11] = NumberText(grade.RightCount);
    s.InfoField[12] = NumberText(grade.WrongCount);
    s.InfoField[13] = NumberText(grade.GradePercent);
    return {true, s.InfoField[static_cast<std::size_t>(n)], false};
  }
  if (n < 0 || n > kLastSetField) return {};
  const auto field = static_cast<std::size_t>(n);
  // A field that has not been set yet has no text: the code gives way to nothing.
  if (s.InfoFieldSet[field] != 1) return {true, "", false};
  return {true, s.InfoField[field], s.InfoFieldTyped[field] == 1};
}

}  // namespace

bool ExpandInlineCodes(RunnerState& s, std::string& line, StudentMarks& marks, CodeScope scope) {
  if (line.find("(.") == std::string::npos) return true;  // most lines hold no code
  marks.resize(line.size(), false);
  // Codes before `from` stay as written for a later expansion (answer codes and typed
  // fields while only the author's codes are replaced).
  std::size_t from = 0;
  for (int replacements = 0;; ++replacements) {
    if (replacements >= kMaxReplacements || line.size() > kMaxLineLength) return false;
    if (scope == CodeScope::All) {
      // All answer codes go before any other code is looked at.
      if (std::size_t answer = FindAuthorText(line, marks, 0, "(.)"); answer != std::string::npos) {
        Replace(line, marks, answer, 3, s.LastAnswer, true);
        continue;
      }
    }
    const std::size_t pos = FindAuthorText(line, marks, from, "(.");
    if (pos == std::string::npos) return true;
    const std::size_t close = line.find(')', pos + 2);
    // A code that the student's text would complete is no code.
    if (close == std::string::npos || !AuthorWritten(marks, pos, close)) return false;
    const std::string word = UpcasedAscii(std::string_view(line).substr(pos + 2, close - pos - 2));
    const std::size_t length = close - pos + 1;
    // A code around an answer code waits for the answer, which then goes in as data.
    if (scope == CodeScope::AuthorOnly && line.find("(.)", pos + 1) == close - 2) {
      from = close + 1;
      continue;
    }
    if (word.starts_with("INF")) {
      const FieldText field = FieldCodeText(s, word);
      if (!field.resolved) return false;
      if (field.typed && scope == CodeScope::AuthorOnly) {
        from = close + 1;
        continue;
      }
      Replace(line, marks, pos, length, field.text, field.typed);
      continue;
    }
    if (scope == CodeScope::FieldsOnly) return false;
    if (word.empty() && scope == CodeScope::AuthorOnly) {
      from = close + 1;
      continue;
    }
    if (!word.starts_with("CHR")) return false;
    // Rounded first, halves to even (so -0.5 is 0 and 255.5 is 256), then checked.
    const double rounded = std::nearbyint(NumericValue(std::string_view(word).substr(3)));
    if (!(rounded >= 0 && rounded <= 255)) return false;
    Replace(line, marks, pos, length, std::string(1, static_cast<char>(static_cast<int>(rounded))), false);
  }
}

void InlinePass(RunnerState& s) {
  StudentMarks marks;
  s.StatusFlag = ExpandInlineCodes(s, s.CurrentLine, marks, CodeScope::All) ? kStatusOk : kStatusFailed;
}

bool StartsWithStudentText(const StudentMarks& marks) { return !marks.empty() && marks.front(); }

}  // namespace zel
