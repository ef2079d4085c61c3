// What the console shows, as lines for a person who reads it line by line (a screen
// reader, a braille display, a voice): each text line once as it appears, in reading
// order, with a word on what the student is asked to do at each wait. Works from what
// the console sees alone: the character grid, the cursor, the display mode and the
// name of the wait (console/console.h). The plain frontend writes these lines on its
// standard output; speech and other frontends can take the same lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

namespace pc {

class Console;

struct TranscriptLine {
  enum class Kind {
    Text,   // text the lesson shows, a prompt, the echo of an answer, a menu's choice
    Blank,  // the screen was cleared
    Note,   // a word in parentheses from the transcript itself: "(press Enter)", ...
  };
  Kind kind = Kind::Text;
  std::string text;  // UTF-8; empty for Blank
  friend bool operator==(const TranscriptLine&, const TranscriptLine&) = default;
};

class Transcript {
 public:
  // At the start of a wait for the student named `what` (the names of WaitRequest):
  // the lines that appeared since the last call, then the note for the wait.
  std::vector<TranscriptLine> AtWait(Console& console, std::string_view what);
  // The lines that appeared since the last call, when the run ends.
  std::vector<TranscriptLine> AtEnd(Console& console);

 private:
  void TakeChanges(Console& console, std::vector<TranscriptLine>& out);
  void Add(std::vector<TranscriptLine>& out, TranscriptLine line);

  // Each row's text as it was last written out, frame characters blanked, trimmed.
  std::array<std::string, TextScreen::kRows> shown_{};
  std::uint64_t scroll_count_ = 0;
  std::uint64_t clear_count_ = 0;
  int typing_row_ = 0;  // where the cursor stood at the last look
  int mode_ = 0;
  bool drawing_told_ = false;  // the graphics screen's drawing has been mentioned
  bool wrote_any_ = false;
  bool last_blank_ = false;
};

// The lines of a menu wait: the last lines that each start with one key and a blank
// become numbered choices naming their key; the others stay as they are.
void MarkMenuChoices(std::vector<TranscriptLine>& lines, std::size_t first);

}  // namespace pc
