// The dispatcher of "@" command lines, and the label search that jumps use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

struct RunnerState;

// Carries out the "@" line in `CurrentLine`, whose first four characters are in
// `CommandWord`.
void DispatchCommand(RunnerState& s);

// Scans forward from the line cursor for the label line of `TargetLabel`; at the end
// of the lines without finding it sets `EndOfLesson`.
void SearchLabel(RunnerState& s);

// The label of a goto or "@GOBACK" line: the text after its first ":", trailing blanks
// removed, upper case; nothing without a ":".
std::optional<std::string> LabelAfterColon(const std::string& line);

// Whether the dispatcher carries out a command of this (upper-cased) word rather than
// reporting it as illegal.
bool IsCommandWord(std::string_view word);

}  // namespace zel
