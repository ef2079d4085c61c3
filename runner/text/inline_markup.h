// Inline codes in script lines: "(.)" for the last answer, "(.CHR n)" for a character,
// "(.INF n)" for an information field.
#pragma once

#include <string>

namespace zel {

struct RunnerState;

// Replaces the inline codes of `CurrentLine`; `StatusFlag` 1 when a code cannot be
// resolved (the line then stands as it was before that code). A line whose
// replacements keep bringing new codes stops after a bounded number of them and is
// shown as it stands.
void InlinePass(RunnerState& s);

// The outcome of resolving the field code "(.INF n)" that starts at `pos` of `line`.
enum class FieldCode { Replaced, Unresolvable };

// Resolves the field code whose code word (the text between "(." and ")", upper case)
// is `word` and which spans `length` characters from `pos`; replaces it in `line`.
FieldCode ResolveFieldCode(RunnerState& s, std::string& line, std::size_t pos,
                           std::size_t length, const std::string& word);

}  // namespace zel
