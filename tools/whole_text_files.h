// Whole text files read into lines and written back with DOS line ends.
#pragma once

#include <functional>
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

// Every output goes first to a file of its own in the same folder (the name with
// ".new" after it), flushed to the disk, and is then renamed into place: until then the
// old file is there as it was, and a killed or failing write leaves it alone. A link is
// followed to the file it names; a device or pipe named as the output is written into.

// Writes the bytes as the file at `path`. False with the reason in `error`.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);
// The same for a writer that makes the file itself at the name it is given.
bool ReplaceFileWith(const std::string& path,
                     const std::function<bool(const std::string& temp_path, std::string& error)>& write,
                     std::string& error);

// For files that change together: PendingFile writes the new file under its temporary
// name, CommitFile renames it into place.
std::string PendingName(const std::string& path);
bool WritePendingFile(const std::string& path, const std::string& bytes, std::string& error);
bool CommitFile(const std::string& path, std::string& error);

}  // namespace zeltool
