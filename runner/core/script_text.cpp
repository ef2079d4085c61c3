/*
 * Finds the literal parameter of a command line and changes letter case around it. Both the
 * extraction and the partial upper-casing look for the first "(*" and the first "*)"
 * independently, without nesting. Case changes touch ASCII letters alone, so other bytes pass
 * through unaltered.
 */
#include "runner/core/script_text.h"

#include "runner/core/failure.h"

namespace zel {

std::string LiteralParameterOf(std::string_view line) {
  const std::size_t open = line.find("(*");
  if (open == std::string_view::npos) return {};
  std::size_t close = line.find("*)");
  if (close == std::string_view::npos) close = line.size();
  // The markers may not share their asterisk: in "(*)" the close is at 1, below open + 2, and the
  // failure is raised, while "(**)" gives empty text.
  if (close < open + 2) throw RunFailure(failure::kIllegalFunctionCall);
  return std::string(line.substr(open + 2, close - open - 2));
}

void TakeLiteralParameter(std::string& line) { line = LiteralParameterOf(line); }

void UpcaseAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string UpcasedAscii(std::string_view text) {
  std::string out(text);
  UpcaseAscii(out);
  return out;
}

std::string UpcasedOutsideLiteral(std::string line) {
  UpcaseOutsideLiteral(line);
  return line;
}

void UpcaseOutsideLiteral(std::string& line) {
  const std::size_t open = line.find("(*");
  const std::size_t close = line.find("*)");
  // Positions count from 1: characters 1 to a, then b to the end.
  const std::size_t a = open == std::string::npos ? line.size() : open + 1;
  // In "ab(*cd*)ef" a is 3 and b is 7, so indexes 0 to 2 and 6 onward are raised, giving
  // "AB(*cd*)EF".
  const std::size_t b = close == std::string::npos ? line.size() : close + 1;
  for (std::size_t i = 0; i < a && i < line.size(); ++i) {
    if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
  }
  // A found "*)" always leaves b below the size, so equality means there is none and no tail to
  // raise.
  if (b != line.size()) {
    for (std::size_t i = b - 1; i < line.size(); ++i) {
      if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
    }
  }
}

void UpcaseLine(std::string& line) { UpcaseAscii(line); }

void UpcaseCommandWord(std::string& line) {
  for (std::size_t i = 0; i < 4 && i < line.size(); ++i) {
    if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
  }
}

std::string CommandWordOf(std::string_view line) { return std::string(line.substr(0, 4)); }

bool Contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}

}  // namespace zel
