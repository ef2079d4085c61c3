// Text files read line by line, as the runner reads lessons and used files: lines end
// in CR LF (a lone LF or CR ends a line too), a Ctrl+Z ends the file. Text is code
// page 437; a file that is valid UTF-8 with multi-byte characters is converted when it
// is opened, unless the character set is fixed to code page 437. A file opened for its
// first lines only is read as far as those lines and no further, and whether it is
// UTF-8 is decided from them: a multi-byte character (or a byte that is no UTF-8) past
// them changes nothing that is shown.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/dos_files.h"

namespace zel {

enum class Charset { Auto, Cp437 };

// A line limit that reads a file whole.
inline constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

class LineReader {
 public:
  // Opens a file named the DOS way. Throws RunFailure (file not found, bad name, ...)
  // when it cannot be opened. With `max_lines`, only the file's first `max_lines` lines
  // are read (in chunks, stopping after the last of them), and the reader ends there; a
  // first line that begins with the byte `header_mark` is read beside them. The file's
  // size is then no reason to refuse it, but what is read of it is still bounded by
  // kMaxReadFileBytes (past it the file is refused as too large).
  static std::unique_ptr<LineReader> Open(std::string_view dos_name, const DriveMap& drives,
                                          Charset charset, std::size_t max_lines = kAllLines,
                                          int header_mark = -1);

  bool at_end() const { return pos_ >= text_.size(); }
  // The next line without its line end. Throws RunFailure (input past end) at the end.
  std::string ReadLine();
  // The same, appended to `line` (whose room is kept for the next line).
  void AppendLine(std::string& line);
  // Starts again at the first line.
  void Rewind() {
    pos_ = 0;
    next_lf_ = std::string::npos;
  }

 private:
  explicit LineReader(std::string text) : text_(std::move(text)) {}
  std::string text_;
  std::size_t pos_ = 0;
  // The first LF at or after pos_ (the text's size when there is none), once found;
  // npos when not yet looked for. Kept so that a file of lone CRs is not searched to
  // its end for an LF at every line.
  std::size_t next_lf_ = std::string::npos;
};

// Whether a file named the DOS way exists (and is a regular file).
bool DosFileExists(std::string_view dos_name, const DriveMap& drives);

}  // namespace zel
