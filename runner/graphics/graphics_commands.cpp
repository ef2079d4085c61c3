#include "runner/graphics/graphics_commands.h"

#include <string>
#include <string_view>

#include "runner/core/arguments.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/display_probe.h"
#include "runner/graphics/images.h"
#include "runner/graphics/pcx_pictures.h"
#include "runner/platform/painting.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

constexpr std::size_t npos = std::string::npos;

// The y limit of ".PSE" (and of ".PUT"): the 200 lines of the colour adapter, in every
// mode.
constexpr int kPointLimitY = 200;

// The tone before a ".CIR" parameter error.
constexpr std::string_view kCircleErrorSound = "l16a";
// A circle is drawn with this aspect value, in twelfths, so that it looks round on a
// 320 x 200 screen; on the 640 x 200 screen it takes half of it.
constexpr int kCircleAspectTwelfths = 10;
constexpr int kWideCircleAspectTwelfths = 5;
// The stop angle a circle has when the line gives none: 6.28, a little short of a
// whole turn.
constexpr double kCircleStopRad = 6.28;

// The characters of `line` from `from` (0-based) for `count`; a count below 0 is the
// run-time failure of a text taken backwards.
std::string_view Slice(std::string_view line, std::size_t from, std::ptrdiff_t count) {
  if (count < 0) throw RunFailure(failure::kIllegalFunctionCall);
  if (from > line.size()) return {};
  return line.substr(from, static_cast<std::size_t>(count));
}

// The number after the first blank of the line, rounded; the whole line (which reads
// as 0) when it has no blank.
int NumberAfterFirstBlank(std::string_view line) {
  return RoundedValue(TextAfterFirstBlank(line).value_or(line));
}

// The value text of a keyword such as "RADIUS=": from just after the keyword up to
// the first blank at or after it (or the end of the line). Nothing when the keyword
// does not occur.
std::optional<std::string_view> KeywordValue(std::string_view line, std::string_view keyword) {
  const std::size_t k = line.find(keyword);
  if (k == npos) return std::nullopt;
  const std::size_t from = k + keyword.size();
  const std::size_t blank = line.find(' ', k);
  return line.substr(from, blank == npos ? npos : blank + 1 - from);
}

// Whether a keyword's value is left empty by a blank right after its "=": the default
// then stays.
bool EmptyKeywordValue(std::string_view value) { return !value.empty() && value.front() == ' '; }

struct Center {
  int x = 0;
  int y = 0;
};

// The centre of "CENTER=(x,y)" in a ".CIR" or ".PAI" line; nothing when "CENTER=(",
// the first ")" of the line or the comma is missing.
std::optional<Center> ReadCenter(std::string_view line) {
  constexpr std::string_view kKey = "CENTER=(";
  const std::size_t p = line.find(kKey);
  if (p == npos) return std::nullopt;
  const std::size_t q = line.find(')');
  if (q == npos) return std::nullopt;
  const std::size_t from = p + kKey.size();
  const std::string_view text =
      Slice(line, from, static_cast<std::ptrdiff_t>(q) - static_cast<std::ptrdiff_t>(from));
  const std::size_t comma = text.find(',');
  if (comma == npos) return std::nullopt;
  return Center{RoundedValue(text.substr(0, comma)), RoundedValue(text.substr(comma + 1))};
}

// ".SCR n": selects display mode n; without a number the text screen.
void ScreenCommand(RunnerState& s) {
  const std::string& line = s.CurrentLine;
  s.ScreenMode = 0;
  s.ScreenMode = NumberAfterFirstBlank(line);
  ShowScreenMode(s);
}

// ".PAL n": the palette of mode 1, the background of modes 7 to 10.
void PaletteCommand(RunnerState& s) {
  if (s.ScreenMode == 2) return;
  const int value = NumberAfterFirstBlank(s.CurrentLine);
  if (!s.platform.SelectColorSet(value)) {
    throw RunFailure(failure::kIllegalFunctionCall);
  }
}

// ".DRA (*figure*)": a figure of the graphics macro language from the graphics
// position.
void DrawCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  PaintStatus status = PaintStatus::Ok;
  try {
    PaintScope painter(s.platform);
    status = painter->Draw(s.CurrentLine);
  } catch (const RunFailure&) {
    status = PaintStatus::BadArgument;
  }
  if (status != PaintStatus::Ok) s.platform.PrintLine("DRAW statement in error");
}

// ".PSE x,y": one point in the foreground colour.
void PointCommand(RunnerState& s) {
  const std::string_view line = s.CurrentLine;
  const std::size_t blank = line.find(' ');
  const std::size_t comma = line.find(',');
  if (blank == npos || comma == npos) return;
  int x = RoundedValue(Slice(line, blank, static_cast<std::ptrdiff_t>(comma) - static_cast<std::ptrdiff_t>(blank)));
  if (x > s.ScreenWidth * 8) x = s.ScreenWidth * 8;
  int y = RoundedValue(line.substr(comma + 1));
  if (y > kPointLimitY) y = kPointLimitY;
  PaintScope painter(s.platform);
  painter->SetPoint(x, y);
}

// ".CIR CENTER=(x,y) RADIUS=r COLOR= START= STOP= ASPECT=": a circle, arc or ellipse.
void CircleCommand(RunnerState& s) {
  const std::string_view line = s.CurrentLine;
  int color = 1;
  double start_rad = 0.0;
  double stop_rad = static_cast<float>(kCircleStopRad);
  int aspect_twelfths = s.ScreenMode == 2 ? kWideCircleAspectTwelfths : kCircleAspectTwelfths;

  const char* error_name = nullptr;
  const std::optional<Center> center = ReadCenter(line);
  const std::optional<std::string_view> radius_text = KeywordValue(line, "RADIUS=");
  if (!center) {
    error_name = "CENTER";
  } else if (!radius_text) {
    error_name = "RADIUS";
  }
  if (error_name != nullptr) {
    s.platform.Play(kCircleErrorSound);
    s.platform.Locate(s.platform.CursorRow(), 1);
    s.platform.PrintLine(std::string("ERROR in ") + error_name + " PARAMETER.");
    s.NoteScriptError(std::string("ERROR in ") + error_name + " PARAMETER.");
    return;
  }
  const int radius = RoundedValue(*radius_text);
  if (auto value = KeywordValue(line, "COLOR="); value && !EmptyKeywordValue(*value)) {
    color = RoundedValue(*value);
  }
  // The angles are single-precision numbers on the PC, as the aspect below.
  if (auto value = KeywordValue(line, "START=")) start_rad = static_cast<float>(NumericValue(*value));
  if (auto value = KeywordValue(line, "STOP=")) stop_rad = static_cast<float>(NumericValue(*value));
  if (auto value = KeywordValue(line, "ASPECT="); value && !EmptyKeywordValue(*value)) {
    aspect_twelfths = RoundedValue(*value);
  }
  EllipseArc arc;
  arc.center_x = center->x;
  arc.center_y = center->y;
  arc.radius = radius;
  arc.start_rad = start_rad;
  arc.stop_rad = stop_rad;
  // The ratio is a single-precision number on the PC: 10/12 is held a little below
  // 0.8333..., so that a radius of 45 gives a vertical radius of 37, not 38.
  arc.aspect = static_cast<double>(static_cast<float>(aspect_twelfths) / 12.0f);
  // A colour beyond the mode's last draws in its last; one outside 0 to 255 is an
  // illegal function call.
  arc.color = color;
  PaintScope painter(s.platform);
  ThrowUnlessPainted(painter->Ellipse(arc));
}

// ".PAI CENTER=(x,y) COLOR=c BOUND=b": fills the area around the centre.
void PaintCommand(RunnerState& s) {
  const std::string_view line = s.CurrentLine;
  int fill = 0;
  int border = 0;
  const std::optional<Center> center = ReadCenter(line);
  if (!center) return;
  if (auto value = KeywordValue(line, "COLOR="); value && !EmptyKeywordValue(*value)) {
    // The 2-colour screen has no colour to fill with but the one of drawing.
    if (s.ScreenMode == 2) return;
    fill = RoundedValue(*value);
  }
  if (auto value = KeywordValue(line, "BOUND="); value && !EmptyKeywordValue(*value)) {
    border = RoundedValue(*value);
  }
  PaintScope painter(s.platform);
  ThrowUnlessPainted(painter->FloodFill(center->x, center->y, fill, border));
}

// ".LIN (x1,y1)-(x2,y2)": a solid line in the foreground colour.
void LineCommand(RunnerState& s) {
  const PointPairValues points = PointPair(s);
  if (s.StatusFlag != kStatusOk) {
    s.platform.PrintLine("LINE COMMAND IN ERROR");
    return;
  }
  PaintScope painter(s.platform);
  painter->Line(points.x1, points.y1, points.x2, points.y2);
}

// Reads "x,y" of one point of a pair; false without the comma.
bool ReadPoint(std::string_view text, int& x, int& y) {
  const std::size_t comma = text.find(',');
  if (comma == npos) return false;
  x = RoundedValue(text.substr(0, comma));
  y = RoundedValue(text.substr(comma + 1));
  return true;
}

}  // namespace

PointPairValues PointPair(RunnerState& s) {
  const std::string_view line = s.CurrentLine;
  PointPairValues points;
  s.StatusFlag = kStatusOk;
  const std::size_t p = line.find('(');
  const std::size_t q = line.find(")-(");
  const std::size_t r = q == npos ? npos : line.find(')', q + 1);
  if (p == npos || q == npos || r == npos) {
    s.StatusFlag = kStatusFailed;
    return points;
  }
  const std::string_view first =
      Slice(line, p + 1, static_cast<std::ptrdiff_t>(q) - static_cast<std::ptrdiff_t>(p) - 1);
  const std::string_view second = Slice(line, q + 3, static_cast<std::ptrdiff_t>(r) - static_cast<std::ptrdiff_t>(q) - 3);
  if (!ReadPoint(first, points.x1, points.y1) || !ReadPoint(second, points.x2, points.y2)) {
    s.StatusFlag = kStatusFailed;
  }
  return points;
}

bool IsGraphicsCommandWord(std::string_view word) {
  return word == ".SCR" || IsDrawingCommandWord(word);
}

bool IsDrawingCommandWord(std::string_view word) {
  // The keys DispatchGraphicsCommand tests after ".SCR".
  static constexpr std::string_view kKeys[] = {".DRA", ".LOA", ".ANI", ".PAL", ".PSE", ".CIR",
                                               ".PAI", ".GET", ".PUT", ".MOV", ".PCX", ".LIN"};
  for (std::string_view key : kKeys) {
    if (key == word) return true;
  }
  return false;
}

void DispatchGraphicsCommand(RunnerState& s) {
  const std::string& word = s.CommandWord;
  if (word == ".SCR") return ScreenCommand(s);
  // The other graphics commands draw on a graphics screen only.
  if (s.ScreenMode == 0) return;
  // Tested in this order; the first that matches runs.
  if (word == ".DRA") return DrawCommand(s);
  if (word == ".LOA") return LoadFramesCommand(s);
  if (word == ".ANI") return AnimateFramesCommand(s);
  if (word == ".PAL") return PaletteCommand(s);
  if (word == ".PSE") return PointCommand(s);
  if (word == ".CIR") return CircleCommand(s);
  if (word == ".PAI") return PaintCommand(s);
  if (word == ".GET") return GetImageCommand(s);
  if (word == ".PUT") return PutImageCommand(s);
  if (word == ".MOV") return MoveImageCommand(s);
  if (word == ".PCX") return PcxCommand(s);
  if (word == ".LIN") return LineCommand(s);
}

}  // namespace zel
