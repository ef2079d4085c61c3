/*
 * Draws a single or double frame of text characters from four corner numbers on the command line.
 * The style words are read first, then the line is reduced to its parameter, parsed and checked.
 * Missing numbers or corners off the screen are reported and the lesson goes on, while unusable
 * columns raise a run-time failure. Only then is anything drawn: top row, sides, bottom row.
 */
#include "runner/text/border_frame.h"

#include <array>
#include <optional>
#include <string>

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"
#include "runner/text/box_drawing.h"

namespace zel {
namespace {

// The message for a frame without its four numbers or with one off the screen.
constexpr std::string_view kBorderCommandError = "ERROR IN .BORDER";

enum class Inside { Kept, Blanked };

struct Corners {
  int top_row;
  int left_col;
  int bottom_row;
  int right_col;
};

// The four numbers separated by commas: top row, left column, bottom row, right column.
std::optional<Corners> CornersOf(std::string_view parameter) {
  std::array<int, 4> numbers{};
  std::size_t from = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      // For "2,5,10,40" the commas at 1, 3 and 6 make the numbers start at 0, 2, 4 and 7; fewer
      // than three commas give no corners.
      const std::size_t comma = parameter.find(',', from);
      if (comma == std::string_view::npos) return std::nullopt;
      from = comma + 1;
    }
    numbers[i] = RoundedValue(parameter.substr(from));  // the number ends at the comma
  }
  return Corners{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool OnTheScreen(const RunnerState& s, const Corners& c) {
  if (c.top_row < 1 || c.left_col < 1 || c.bottom_row < 1 || c.right_col < 1) return false;
  if (c.top_row > Platform::kTextRows || c.bottom_row > Platform::kTextRows) return false;
  // Only mode 1 has its right edge checked here; in other modes a column that is too large reaches
  // the `ScreenWidth` test in `BorderCommand`.
  return s.ScreenMode != 1 || (c.left_col <= 40 && c.right_col <= 40);
}

void PrintRow(RunnerState& s, int row, int left_col, int inner_cols, char left, char fill, char right) {
  s.platform.Locate(row, left_col);
  std::string text(1, left);
  text.append(static_cast<std::size_t>(inner_cols), fill);
  text += right;
  s.platform.Print(text);
}

}  // namespace

void BorderCommand(RunnerState& s) {
  const std::string upcased = UpcasedOutsideLiteral(s.CurrentLine);
  const FrameCharacters& lines =
      upcased.find("DOUBLE") != std::string::npos ? kDoubleFrame : kSingleFrame;
  const Inside inside = upcased.find("FILL") != std::string::npos ? Inside::Blanked : Inside::Kept;
  TakeLiteralParameter(s.CurrentLine);
  const std::optional<Corners> corners = CornersOf(s.CurrentLine);
  if (!corners || !OnTheScreen(s, *corners)) {
    s.StatusFlag = kStatusFailed;
    s.platform.PrintLine(kBorderCommandError);
    s.NoteScriptError(std::string(kBorderCommandError));
    s.platform.Play(kErrorReadingPause);
    return;
  }
  const Corners& c = *corners;
  // Keeps `inner_cols` at 0 or more, which `PrintRow` needs because it casts the count to an
  // unsigned size. Columns 5 and 6 give 0, columns 5 and 40 give 34.
  if (c.right_col <= c.left_col || c.right_col > s.ScreenWidth) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
  const int inner_cols = c.right_col - c.left_col - 1;
  PrintRow(s, c.top_row, c.left_col, inner_cols, lines.top_left, lines.horizontal, lines.top_right);
  for (int row = c.top_row + 1; row < c.bottom_row; ++row) {
    if (inside == Inside::Blanked) {
      PrintRow(s, row, c.left_col, inner_cols, lines.vertical, ' ', lines.vertical);
    } else {
      // Only the two edge cells are printed, so what stands between them on the screen survives.
      s.platform.Locate(row, c.left_col);
      s.platform.Print(std::string(1, lines.vertical));
      s.platform.Locate(row, c.right_col);
      s.platform.Print(std::string(1, lines.vertical));
    }
  }
  PrintRow(s, c.bottom_row, c.left_col, inner_cols, lines.bottom_left, lines.horizontal,
           lines.bottom_right);
}

}  // namespace zel
