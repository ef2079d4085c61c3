// Inline codes in script lines: "(.)" for the last answer, "(.CHR n)" for a character,
// "(.INF n)" for an information field.
#pragma once

namespace zel {

struct RunnerState;

// Replaces the inline codes of `CurrentLine`; `StatusFlag` 1 when a code cannot be
// resolved (the line then stands as it was before that code).
void InlinePass(RunnerState& s);

}  // namespace zel
