// Inline codes in script lines: "(.)" for the last answer, "(.CHR n)" for a character,
// "(.INF n)" for an information field.
//
// What the student typed (the last answer, a field filled in at the keyboard) goes into
// a line as data: its bytes are marked, no later scan reads a code in them, and the
// interpreter never expands them into a command line (see `CodeScope`), so typed text
// never starts a command, adds a keyword, or becomes a file name or a command line.
#pragma once

#include <string>
#include <vector>

namespace zel {

struct RunnerState;

// One mark per byte of a line: true where the byte came from the student.
using StudentMarks = std::vector<bool>;

// Which codes an expansion replaces.
enum class CodeScope {
  All,          // every code; the student's text goes in as marked data
  AuthorOnly,   // codes of the author's own text; answer codes and typed fields stay as written
  FieldsOnly,   // field codes from the first code on, as printing a text line resolves them
};

// Replaces the codes of `line` within `scope`, keeping `marks` in step with it (a
// shorter `marks` counts as author text). False when a code cannot be resolved: the line
// then stands as it was before that code. A line whose replacements keep bringing new
// codes stops after a bounded number of them and counts as failed.
bool ExpandInlineCodes(RunnerState& s, std::string& line, StudentMarks& marks, CodeScope scope);

// Replaces the inline codes of `CurrentLine`; `StatusFlag` 1 when a code cannot be
// resolved.
void InlinePass(RunnerState& s);

// True when the line's first byte is the student's: such a line is only ever text.
bool StartsWithStudentText(const StudentMarks& marks);

}  // namespace zel
