#include "runner/text/inline_markup.h"

#include <cmath>

#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/state/grade.h"

namespace zel {
namespace {

// Replacements one pass makes at most, and the longest line it builds: a replacement
// text that holds its own code would otherwise make the scan endless.
constexpr int kMaxReplacements = 256;
constexpr std::size_t kMaxLineLength = 32767;  // the longest string of the PC's BASIC

constexpr int kFirstComputedField = 11;  // 11 to 13: right, wrong and percentage
constexpr int kLastComputedField = 13;
constexpr int kLastSetField = 10;

}  // namespace

FieldCode ResolveFieldCode(RunnerState& s, std::string& line, std::size_t pos, std::size_t length,
                           const std::string& word) {
  const std::size_t blank = word.find(' ');
  if (blank == std::string::npos) return FieldCode::Unresolvable;
  const double number = NumericValue(std::string_view(word).substr(blank));
  if (!(number > -32768.5 && number < 32767.5)) return FieldCode::Unresolvable;
  const int n = RoundedInteger(number);
  std::string replacement;
  if (n >= kFirstComputedField && n <= kLastComputedField) {
    Grade grade = ComputeGrade(s);
    s.InfoField[11] = NumberText(grade.RightCount);
    s.InfoField[12] = NumberText(grade.WrongCount);
    s.InfoField[13] = NumberText(grade.GradePercent);
    replacement = s.InfoField[n];
  } else if (n < 0 || n > kLastSetField) {
    return FieldCode::Unresolvable;
  } else if (s.InfoFieldSet[n] == 1) {
    replacement = s.InfoField[n];
  }
  // A field that has not been set yet has no text: the code gives way to nothing.
  line.replace(pos, length, replacement);
  return FieldCode::Replaced;
}

void InlinePass(RunnerState& s) {
  std::string& line = s.CurrentLine;
  for (int replacements = 0;; ++replacements) {
    s.StatusFlag = kStatusOk;
    if (replacements >= kMaxReplacements || line.size() > kMaxLineLength) {
      s.StatusFlag = kStatusFailed;
      return;
    }
    if (std::size_t answer = line.find("(.)"); answer != std::string::npos) {
      line.replace(answer, 3, s.LastAnswer);
      continue;
    }
    const std::size_t pos = line.find("(.");
    if (pos == std::string::npos) return;
    const std::string copy = line;
    const std::size_t close = line.find(')', pos + 2);
    if (close == std::string::npos) {
      s.StatusFlag = kStatusFailed;
      return;
    }
    const std::string word = UpcasedAscii(std::string_view(line).substr(pos + 2, close - pos - 2));
    const std::size_t length = close - pos + 1;
    if (word.starts_with("CHR")) {
      // Rounded first, halves to even (so -0.5 is 0 and 255.5 is 256), then checked.
      const double rounded = std::nearbyint(NumericValue(std::string_view(word).substr(3)));
      if (rounded >= 0 && rounded <= 255) {
        line.replace(pos, length, std::string(1, static_cast<char>(static_cast<int>(rounded))));
        continue;
      }
    } else if (word.starts_with("INF")) {
      if (ResolveFieldCode(s, line, pos, length, word) == FieldCode::Replaced) continue;
    }
    line = copy;
    s.StatusFlag = kStatusFailed;
    return;
  }
}

}  // namespace zel
