#include "runner/text/box_drawing.h"

#include <algorithm>

#include "runner/script/lesson_loader.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"
#include "runner/text/inline_markup.h"

namespace zel {
namespace {

// The message for a box that does not fit on the screen.
constexpr std::string_view kBoxTooBig = "Error in drawing box, maybe too big.";
// The message for a ".BOX" without a position or with too many lines.
constexpr std::string_view kBoxCommandError = "ERROR IN .BOX ";

// A box starts on row 20 at the lowest; its top row plus its number of lines may reach
// 21, one more with a frame and one more with a shadow.
constexpr int kLowestTopRow = 20;
constexpr int kMaxTopRowPlusLines = 21;
// The narrowest box ".BOX" draws.
constexpr int kMinBoxCommandWidth = 5;

// The box changes colours only on the displays whose colour handling it knows: text
// mode 0 and the display modes 1, 2 and 9.
bool SwitchesColors(int screen_mode) {
  return screen_mode == 0 || screen_mode == 1 || screen_mode == 2 || screen_mode == 9;
}

// The text colours of the lesson; in display mode 9 only the foreground.
void SetNormalColors(RunnerState& s) {
  if (!SwitchesColors(s.ScreenMode)) return;
  if (s.ScreenMode == 9) {
    s.platform.SetColors(s.colors.foreground, s.platform.Background());
  } else {
    s.platform.SetColors(s.colors.foreground, s.colors.background);
  }
}

// Black on grey (in display mode 9 black on the current background) while it lives,
// then back to the colours in force before.
class ShadowColors {
 public:
  explicit ShadowColors(RunnerState& s)
      : platform_(s.platform), foreground_(platform_.Foreground()), background_(platform_.Background()) {
    if (!SwitchesColors(s.ScreenMode)) return;
    constexpr int kBlack = 0;
    constexpr int kGrey = 7;
    s.platform.SetColors(kBlack, s.ScreenMode == 9 ? background_ : kGrey);
  }
  ~ShadowColors() { platform_.RestoreColors(foreground_, background_); }
  ShadowColors(const ShadowColors&) = delete;
  ShadowColors& operator=(const ShadowColors&) = delete;

 private:
  Platform& platform_;
  int foreground_;
  int background_;
};

int ComputedLeftCol(const BoxSettings& box, int screen_cols) {
  switch (box.BoxAlign) {
    case Alignment::Centred:
      return RoundedInteger((screen_cols - box.BoxWidth) / 2.0);
    case Alignment::AgainstRightEdge:
      return screen_cols - box.BoxWidth - 3;
    case Alignment::AtColumn:
      break;
  }
  return 1;
}

bool Fits(const RunnerState& s, const BoxSettings& box) {
  const int frame_rows = box.BoxFrame == Framing::Framed ? 1 : 0;
  const int shadow_rows = box.BoxShadow == Shadowing::Shadowed ? 1 : 0;
  // The last column drawn: the right side (frame or blank), or the shadow's two columns.
  const long long last_col = static_cast<long long>(box.BoxColumn) + box.BoxWidth + 1 + 2 * shadow_rows;
  if (box.BoxColumn < 1 || box.BoxRow < 1 || box.BoxRow > kLowestTopRow) return false;
  if (box.BoxLineCount + box.BoxRow > kMaxTopRowPlusLines + shadow_rows + frame_rows) return false;
  if (s.ScreenMode == 1 && box.BoxColumn > 40) return false;
  // Lines wider than the screen would wrap into the rows below and break the frame.
  return last_col <= s.ScreenWidth;
}

void PrintFrameRow(RunnerState& s, int row, int left_col, int width_cols, char left, char right) {
  s.platform.Locate(row, left_col);
  std::string text(1, left);
  text.append(static_cast<std::size_t>(width_cols), kSingleFrame.horizontal);
  text += right;
  s.platform.Print(text);
}

void BoxCommandFailed(RunnerState& s) {
  s.StatusFlag = kStatusFailed;
  s.platform.PrintLine(kBoxCommandError);
  s.NoteScriptError(std::string(kBoxCommandError));
  s.platform.PrintLine(s.PressEnterPrompt);
  s.platform.InputLine();
}

}  // namespace

BoxSettings BoxKeywordsOf(std::string_view upcased_line) {
  auto has = [&](std::string_view word) { return upcased_line.find(word) != std::string_view::npos; };
  BoxSettings box;
  if (has("BORDER")) box.BoxFrame = Framing::Framed;
  if (has("CENTER")) box.BoxAlign = Alignment::Centred;
  if (has("RIGHT")) box.BoxAlign = Alignment::AgainstRightEdge;
  if (has("SHADOW")) box.BoxShadow = Shadowing::Shadowed;
  return box;
}

BoxPlacement DrawBox(RunnerState& s, BoxSettings& box) {
  if (box.BoxFrame == Framing::Unframed) box.BoxShadow = Shadowing::NoShadow;
  if (box.BoxColumn <= 0) box.BoxColumn = ComputedLeftCol(box, s.ScreenWidth);
  if (box.BoxRow == 0) box.BoxRow = s.platform.CursorRow();
  const int left = box.BoxColumn;
  if (!Fits(s, box)) {
    s.platform.PrintLine(kBoxTooBig);
    s.NoteScriptError(std::string(kBoxTooBig));
    return {BoxDrawn::Rejected, left};
  }
  const bool framed = box.BoxFrame == Framing::Framed;
  const bool shadowed = box.BoxShadow == Shadowing::Shadowed;
  const char side = framed ? kSingleFrame.vertical : ' ';
  const std::string shadow_sides(2, kShadowBlock);
  const int top = box.BoxRow;
  const int last_line_row = top + box.BoxLineCount;

  SetNormalColors(s);
  if (framed) {
    PrintFrameRow(s, top, left, box.BoxWidth, kSingleFrame.top_left, kSingleFrame.top_right);
    s.platform.NewLine();
  }
  for (int i = 1; i <= box.BoxLineCount; ++i) {
    const std::string& line = s.BoxLines[static_cast<std::size_t>(i)];
    std::string text(1, side);
    text += line;
    if (static_cast<int>(line.size()) < box.BoxWidth) {
      text.append(static_cast<std::size_t>(box.BoxWidth) - line.size(), ' ');
    }
    text += side;
    s.platform.Locate(top + i, left);
    s.platform.Print(text);
    if (shadowed) {
      {
        ShadowColors shadow(s);
        s.platform.Print(shadow_sides);
      }
      s.platform.NewLine();
    }
  }
  if (framed) {
    PrintFrameRow(s, last_line_row + 1, left, box.BoxWidth, kSingleFrame.bottom_left,
                  kSingleFrame.bottom_right);
  }
  if (shadowed) {
    ShadowColors shadow(s);
    s.platform.Print(shadow_sides);
    s.platform.NewLine();
    s.platform.Locate(s.platform.CursorRow(), left + 2);
    s.platform.Print(std::string(static_cast<std::size_t>(box.BoxWidth) + 2, kShadowBlock));
    s.platform.NewLine();
  } else {
    s.platform.NewLine();
  }
  box.BoxRow = 0;
  box.BoxColumn = 0;
  return {BoxDrawn::Drawn, left};
}

BoxLinesRead ReadBoxLines(RunnerState& s, std::string_view end_word, InlineCodes codes) {
  int count = 0;
  int longest = 0;
  for (;;) {
    if (TakeNextLine(s) == LineTaken::ScriptEnded) {
      return {LinesRead::ScriptEnded, count, longest};
    }
    ++count;
    StudentMarks marks;
    if (codes == InlineCodes::Expanded && s.CurrentLine.find("(.") != std::string::npos) {
      s.StatusFlag = ExpandInlineCodes(s, s.CurrentLine, marks, CodeScope::All) ? kStatusOk : kStatusFailed;
    }
    // Room for the lines and the end line after them.
    if (count > kMaxBoxLines + 1) return {LinesRead::TooMany, count, longest};
    s.BoxLines[static_cast<std::size_t>(count)] = s.CurrentLine;
    // A line the student's text begins is box text, never the end line.
    if (!StartsWithStudentText(marks) && UpcasedAscii(CommandWordOf(s.CurrentLine)) == end_word) {
      return {LinesRead::UpToEndLine, count - 1, longest};
    }
    longest = std::max(longest, static_cast<int>(s.CurrentLine.size()));
  }
}

void BoxCommand(RunnerState& s) {
  s.StatusFlag = kStatusOk;
  BoxSettings box = BoxKeywordsOf(UpcasedOutsideLiteral(s.CurrentLine));
  TakeLiteralParameter(s.CurrentLine);
  const std::string_view position = s.CurrentLine;
  const std::size_t comma = position.find(',');
  if (comma == std::string_view::npos) return BoxCommandFailed(s);
  box.BoxRow = RoundedValue(position.substr(0, comma));
  box.BoxColumn = RoundedValue(position.substr(comma + 1));

  const BoxLinesRead read = ReadBoxLines(s, ".END", InlineCodes::Expanded);
  if (read.outcome != LinesRead::UpToEndLine) return BoxCommandFailed(s);
  box.BoxLineCount = read.line_count;
  box.BoxWidth = std::max(read.longest_cols, kMinBoxCommandWidth);
  if (box.BoxAlign == Alignment::Centred) {
    box.BoxColumn = RoundedInteger((s.ScreenWidth - box.BoxWidth) / 2.0);
    box.BoxRow = RoundedInteger((Platform::kTextRows - box.BoxLineCount) / 2.0);
  } else if (box.BoxAlign == Alignment::AgainstRightEdge) {
    box.BoxColumn = s.ScreenWidth - box.BoxWidth - 3;
  }
  DrawBox(s, box);
}

}  // namespace zel
