#include "runner/text/text_output.h"

#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"
#include "runner/text/inline_markup.h"

namespace zel {
namespace {

// Field codes one line resolves at most, so that a field holding its own code ends.
constexpr int kMaxFieldCodes = 256;

}  // namespace

std::string ResolveFieldCodes(RunnerState& s, std::string line) {
  for (int resolved = 0; resolved < kMaxFieldCodes; ++resolved) {
    const std::size_t pos = line.find("(.");
    if (pos == std::string::npos) return line;
    const std::size_t close = line.find(')', pos + 2);
    if (close == std::string::npos) return line;
    const std::string word = UpcasedAscii(std::string_view(line).substr(pos + 2, close - pos - 2));
    if (!word.starts_with("INF")) return line;
    std::string copy = line;
    if (ResolveFieldCode(s, line, pos, close - pos + 1, word) != FieldCode::Replaced) return copy;
  }
  return line;
}

void PrintTextLine(RunnerState& s) {
  s.platform.Print(ResolveFieldCodes(s, s.CurrentLine));
  if (s.NoNewline != 1) s.platform.NewLine();
  s.NoNewline = 0;
}

}  // namespace zel
