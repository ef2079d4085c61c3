#include "runner/script/label_index.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/script/lesson_loader.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"

namespace zel {

struct LabelIndex {
  unsigned version = 0;
  int last_line = 0;
  // Each label's candidate lines, in order: the lines that, taken as the start of a
  // line, are label lines of that name.
  std::unordered_map<std::string, std::vector<int>> lines;
  // joins[n]: line n ends in "&", so that taking it takes line n + 1 too.
  std::vector<bool> joins;
  // joins_before[n]: how many of lines 1 to n - 1 end in "&".
  std::vector<int> joins_before;
};

namespace {

const std::string& Entry(const RunnerState& s, int n) {
  static const std::string empty;
  return n >= 1 && n <= kMaxLessonLines ? s.ScriptBuffer[static_cast<std::size_t>(n)] : empty;
}

bool EndsInJoin(const std::string& line) { return !line.empty() && line.back() == '&'; }

// Line n as FetchLine gives it, upper-cased.
std::string TakenLine(const RunnerState& s, int n) {
  std::string line = Entry(s, n);
  if (EndsInJoin(line)) {
    line.pop_back();
    line += Entry(s, n + 1);
  }
  UpcaseLine(line);
  return line;
}

// The label a line names, when it is a label line.
std::optional<std::string> LabelOf(const std::string& upcased_line) {
  if (!upcased_line.starts_with("@LAB")) return std::nullopt;
  const std::size_t colon = upcased_line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return TrimTrailingBlanks(std::string_view(upcased_line).substr(colon + 1));
}

const LabelIndex& CurrentIndex(RunnerState& s) {
  if (s.label_index && s.label_index->version == s.script_version &&
      s.label_index->last_line == s.LastLine) {
    return *s.label_index;
  }
  auto index = std::make_shared<LabelIndex>();
  index->version = s.script_version;
  index->last_line = s.LastLine;
  const int last = std::min(s.LastLine, kMaxLessonLines);
  index->joins.assign(static_cast<std::size_t>(last) + 2, false);
  index->joins_before.assign(static_cast<std::size_t>(last) + 2, 0);
  for (int n = 1; n <= last; ++n) {
    const std::string& line = Entry(s, n);
    index->joins[static_cast<std::size_t>(n)] = EndsInJoin(line);
    index->joins_before[static_cast<std::size_t>(n) + 1] =
        index->joins_before[static_cast<std::size_t>(n)] + (EndsInJoin(line) ? 1 : 0);
    if (line.size() < 4 || line[0] != '@') continue;
    if (auto label = LabelOf(TakenLine(s, n))) index->lines[*label].push_back(n);
  }
  s.label_index = std::move(index);
  return *s.label_index;
}

}  // namespace

bool IsLabelLine(const std::string& upcased_line, const std::string& label) {
  const auto named = LabelOf(upcased_line);
  return named && *named == label;
}

std::optional<int> FindLabelLine(RunnerState& s) {
  const LabelIndex& index = CurrentIndex(s);
  const auto found = index.lines.find(s.TargetLabel);
  if (found == index.lines.end() || s.LineCursor < 1) return std::nullopt;
  const std::vector<int>& candidates = found->second;
  // Lines are taken one by one from the cursor, but a line ending in "&" takes the next
  // one with it, which is then never the start of a line: a candidate after such lines
  // is reached only when the walk from the cursor lands on it.
  int walk = s.LineCursor;
  for (auto it = std::lower_bound(candidates.begin(), candidates.end(), s.LineCursor);
       it != candidates.end(); ++it) {
    const int n = *it;
    if (walk > n) continue;  // stepped over by a joined line
    if (index.joins_before[static_cast<std::size_t>(n)] ==
        index.joins_before[static_cast<std::size_t>(walk)]) {
      return n;  // no joined line on the way: every line is taken
    }
    while (walk < n) walk += index.joins[static_cast<std::size_t>(walk)] ? 2 : 1;
    if (walk == n) return n;
  }
  return std::nullopt;
}

}  // namespace zel
