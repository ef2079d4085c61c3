// Lesson files and the script buffer: opening a lesson (plain or encoded), loading its
// lines, and handing lines to the interpreter from the buffer or from the used file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zel {

struct RunnerState;
class LineReader;

// Opens a lesson file for loading: it is read only as far as an encoded file's header
// and the lines the script buffer keeps, whatever its size; the rest is never read.
std::unique_ptr<LineReader> OpenLessonFile(RunnerState& s, std::string_view name);

// Opens `LessonFileName` for loading and recognises an encoded file by its header.
// Sets `StatusFlag` 0 when the file is open, 1 when it cannot be opened (any failure
// while opening is caught here); sets `LessonLocked` and `LineKey`.
void OpenLesson(RunnerState& s);

// Appends the lines of the open lesson file to the script buffer after `LineCount`,
// decoding them while `LessonLocked` is 1, trailing blanks removed, cut to 79
// characters, up to 1500 lines. Does nothing when no file is open.
void LoadLessonLines(RunnerState& s);

// Empties the script buffer.
void ClearScriptBuffer(RunnerState& s);

// `CurrentLine` becomes the next buffer line, with one continuation joined; past
// `LastLine` it becomes ".end" and `StatusFlag` 1.
void FetchLine(RunnerState& s);

// `CurrentLine` becomes the next line of the used file, every continuation joined.
void ReadUsedFileLine(RunnerState& s);

// What taking the next line as the interpreter loop does gave.
enum class LineTaken { Taken, ScriptEnded };

// Takes the next line into `CurrentLine` as the interpreter loop does: from the used
// file while it has lines, else from the script buffer. At the end of the script it
// sets `EndOfLesson` and takes nothing. For the commands that read the lines after
// them (label searches, question paragraphs, boxes, menus, the viewer).
LineTaken TakeNextLine(RunnerState& s);

// Whether the used file has no more lines.
bool UsedFileAtEnd(const RunnerState& s);

// The key in the number that an encoded header holds from column 10 on.
int LineKeyFromHeader(std::string_view header);

// Removes trailing blanks.
std::string TrimTrailingBlanks(std::string_view text);

// Notes for standard error and the exit status that the lesson file `name` could not
// be opened: "not found", or "cannot read: " and why.
void NoteLessonNotRead(RunnerState& s, const std::string& name, int failure_number);

}  // namespace zel
