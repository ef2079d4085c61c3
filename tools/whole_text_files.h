// Whole text files read into lines and written back with DOS line ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeltool {

// The bytes of a file; nothing when it cannot be read, with the reason in `error`.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& error);

// The text before the first Ctrl+Z, the mark that ends a DOS text file, as zel reads it.
std::string TextBeforeEndOfFileMark(std::string text);

// The lines of a text, each without its line end, split as zel splits them: CR LF, LF
// and a CR on its own each end a line. A last line without a line end counts, an empty
// text has no lines.
std::vector<std::string> SplitLines(const std::string& text);

// Writes the lines, each followed by CR LF. False when the file cannot be written, with
// the reason in `error`; no partly written file is left behind then.
bool WriteDosLines(const std::string& path, const std::vector<std::string>& lines,
                   std::string& error);

// Writes a file whole; on failure no partly written file is left behind, with the
// reason in `error`.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);

// Removes what a failed write left of the file `path`, when it is a regular file.
void RemovePartlyWrittenFile(const std::string& path);

}  // namespace zeltool
