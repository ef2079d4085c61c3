// Where each label of the script buffer stands, so that a jump need not read every line
// before its label. The buffer changes only when a lesson is loaded or cleared
// (`script_version` counts those changes), so the index is made once per lesson.
#pragma once

#include <optional>
#include <string>

namespace zel {

struct RunnerState;

// The buffer line from which the line-by-line search for `TargetLabel` (lines taken as
// FetchLine takes them, one continuation joined) starting at `LineCursor` would first
// take a label line of that name; nothing when it would reach the end of the script.
std::optional<int> FindLabelLine(RunnerState& s);

// Whether a line (upper-cased already) is a label line of that name: "@LAB", then after
// its first ":" the name and nothing but blanks.
bool IsLabelLine(const std::string& upcased_line, const std::string& label);

}  // namespace zel
