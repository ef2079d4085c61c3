// Boxes of script lines (".BOX"), optionally framed, shadowed, centred or set against
// the right edge; the one drawing routine that ".BOX" and the choice menu share, and the
// reading of the lines that follow such a command.
#pragma once

#include <string>
#include <string_view>

namespace zel {

struct RunnerState;

// The line-drawing characters of the PC's character set (code page 437).
struct FrameCharacters {
  char top_left;
  char top_right;
  char bottom_left;
  char bottom_right;
  char horizontal;
  char vertical;
};
inline constexpr FrameCharacters kSingleFrame{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
inline constexpr FrameCharacters kDoubleFrame{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
// The full block a box's shadow is drawn with.
inline constexpr char kShadowBlock = '\xDB';

// The pause after the error line of a frame or a menu: two whole-note rests, about four
// seconds at the default tempo, so that the message can be read.
inline constexpr std::string_view kErrorReadingPause = "MFP1P1";

// The most lines a box or a menu holds; the line after them must be the end line.
inline constexpr int kMaxBoxLines = 19;

enum class Alignment { AtColumn = 1, Centred = 2, AgainstRightEdge = 3 };
enum class Framing { Unframed, Framed };
enum class Shadowing { NoShadow, Shadowed };

// How and where a box is drawn. `BoxRow` and `BoxColumn` 0: no position requested.
struct BoxSettings {
  int BoxLineCount = 0;
  int BoxWidth = 0;  // inner width in characters
  int BoxRow = 0;
  int BoxColumn = 0;
  Alignment BoxAlign = Alignment::AtColumn;
  Framing BoxFrame = Framing::Unframed;
  Shadowing BoxShadow = Shadowing::NoShadow;
};

// The keywords "BORDER", "CENTER", "RIGHT" (which wins over "CENTER") and "SHADOW"
// anywhere in the upper-cased command line, its parameter included.
BoxSettings BoxKeywordsOf(std::string_view upcased_line);

enum class BoxDrawn { Drawn, Rejected };
struct BoxPlacement {
  BoxDrawn drawn;
  int left_col;  // also set for a rejected box
};

// Draws `BoxLines` 1 to `BoxLineCount` in the box `box` describes and leaves the cursor
// at the start of the row below it (below the shadow when it has one). A box that does
// not fit is not drawn: a message says so and the position is kept. After a drawing
// `BoxRow` and `BoxColumn` are 0 again.
BoxPlacement DrawBox(RunnerState& s, BoxSettings& box);


// Reads the lines of a box or menu into `BoxLines` up to the line whose command word is
// `end_word` (not counted). Lines with inline codes are expanded when asked to.
enum class InlineCodes { Expanded, Kept };
enum class LinesRead { UpToEndLine, TooMany, ScriptEnded };
struct BoxLinesRead {
  LinesRead outcome;
  int line_count;  // the lines before the end line
  int longest_cols;
};
BoxLinesRead ReadBoxLines(RunnerState& s, std::string_view end_word, InlineCodes codes);

// ".BOX": the lines up to ".END" in a box; `StatusFlag` 1 when the command fails.
void BoxCommand(RunnerState& s);

}  // namespace zel
