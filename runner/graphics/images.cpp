#include "runner/graphics/images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/platform/painting.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

constexpr std::size_t npos = std::string::npos;

// The lowest line a placed image may reach: the 200 lines of the colour adapter, in
// every mode.
constexpr int kImageLimitY = 200;
// The frames of an animation.
constexpr int kFrames = 4;

// ".MOV": the steps of a slide when the line gives none, and the time each is shown.
constexpr int kMoveSteps = 30;
constexpr double kMoveStepWait_s = 0.05;
constexpr std::string_view kMoveErrorSound = "o2l16a";

// ".ANI": the steps and the time each frame is shown when the line gives none, and
// the count an axis without motion takes.
constexpr double kAnimateStepX = 5.0;
constexpr int kAnimateStepY = 5;
constexpr double kAnimatePause_s = 1.0;
constexpr int kAnimateMaxSteps = 1000;

// A frame wait looks at the keyboard and the clock at most this often, so that it
// ends even when the clock passes midnight during it.
constexpr int kFrameWaitPolls = 32001;
// A target more than half a day ahead was set before the clock passed midnight.
constexpr double kHalfDay_s = 12 * 3600.0;

// The numbers of a sequential file, read as the PC's file input reads them: blanks
// and line ends before a number are skipped; a number ends at a blank, a comma or the
// end of the line; one comma after it (and the blanks before that comma) is taken with it.
class NumberReader {
 public:
  explicit NumberReader(std::unique_ptr<LineReader> file) : file_(std::move(file)) {}

  // The next number; a run-time failure past the end of the file or for an item that
  // is no number.
  double Next() {
    while (pos_ >= line_.size() || line_[pos_] == ' ') {
      if (pos_ >= line_.size()) {
        if (file_->at_end()) throw RunFailure(failure::kInputPastEnd);
        line_ = file_->ReadLine();
        pos_ = 0;
      } else {
        ++pos_;
      }
    }
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != ',') ++pos_;
    const std::string_view item = std::string_view(line_).substr(start, pos_ - start);
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    if (pos_ < line_.size() && line_[pos_] == ',') ++pos_;
    if (!IsNumber(item)) throw RunFailure(failure::kIllegalFunctionCall);
    return NumericValue(item);
  }

 private:
  // An item is a number when it starts with one (an empty item between two commas
  // counts as 0) and nothing follows it.
  static bool IsNumber(std::string_view item) {
    std::size_t i = 0;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
    bool digits = false;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i, digits = true;
    if (i < item.size() && item[i] == '.') ++i;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i, digits = true;
    if (item.empty()) return true;
    if (!digits) return false;
    if (i < item.size() && (item[i] == 'E' || item[i] == 'e' || item[i] == 'D' || item[i] == 'd')) {
      ++i;
      if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
      while (i < item.size() && item[i] >= '0' && item[i] <= '9') ++i;
    }
    return i == item.size();
  }

  std::unique_ptr<LineReader> file_;
  std::string line_;
  std::size_t pos_ = 0;
};

std::string WithoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(last == npos ? std::string_view() : text.substr(0, last + 1));
}

// Draws an image block by exclusive-or with its top left corner at (x, y); a block
// that would not lie wholly on the screen, or is shorter than its size, fails.
void XorBlock(RunnerState& s, const ImageBlock& block, int x, int y) {
  PaintScope painter(s.platform);
  ThrowUnlessPainted(painter->PutImage(x, y, block, DrawOp::Xor, OffScreen::Refuse));
}

// The value text of "STEPS=" and the like: from after the keyword's six characters up
// to the first blank after it (or the end of the line). Nothing when it does not occur.
std::optional<std::string_view> StepValue(std::string_view line, std::string_view keyword) {
  const std::size_t p = line.find(keyword);
  if (p == npos) return std::nullopt;
  const std::size_t from = p + keyword.size();
  const std::size_t blank = line.find(' ', p + 1);
  return line.substr(from, blank == npos ? npos : blank - from);
}

void MoveFailed(RunnerState& s) {
  s.platform.Play(kMoveErrorSound);
  s.platform.NewLine();
  s.platform.PrintLine("MOVE PARAMETERS ERROR");
}

}  // namespace

void ReadImageFile(RunnerState& s, std::string_view dos_name, ImageBlock& target) {
  NumberReader numbers(s.platform.OpenText(dos_name));
  const int count = RoundedInteger(numbers.Next());
  s.graphics.ImageHeight = numbers.Next();
  s.graphics.ImageWidth = RoundedInteger(numbers.Next());
  // The block holds at least one word.
  if (count < 1) throw RunFailure(failure::kIllegalFunctionCall);
  target.assign(static_cast<std::size_t>(count), 0);
  for (auto& word : target) word = static_cast<std::uint16_t>(RoundedInteger(numbers.Next()));
}

void GetImageCommand(RunnerState& s) {
  const std::optional<std::string_view> argument = TextAfterFirstBlank(s.CurrentLine);
  if (!argument) return;
  std::string name = WithoutTrailingBlanks(*argument);
  if (name.find('.') == npos) name += ".IMG";
  try {
    ReadImageFile(s, name, s.graphics.ImageBuffer);
  } catch (const RunFailure&) {
    s.platform.PrintLine("ERROR IN GETTING IMAGE :" + name);
    s.NoteScriptError("ERROR IN GETTING IMAGE :" + name);
  }
}

void PutImageCommand(RunnerState& s) {
  const std::string_view line = s.CurrentLine;
  const std::size_t blank = line.find(' ');
  const std::size_t comma = line.find(',');
  if (blank == npos || comma == npos) return;
  if (comma < blank) throw RunFailure(failure::kIllegalFunctionCall);
  const GraphicsState& g = s.graphics;
  int x = RoundedValue(line.substr(blank, comma - blank));
  if (g.ImageWidth + x > s.ScreenWidth * 8) x = s.ScreenWidth * 8 - g.ImageWidth;
  int y = RoundedValue(line.substr(comma + 1));
  if (y + g.ImageHeight > kImageLimitY) y = RoundedInteger(kImageLimitY - g.ImageHeight);
  XorBlock(s, g.ImageBuffer, x, y);
}

void MoveImageCommand(RunnerState& s) {
  const PointPairValues points = PointPair(s);
  if (s.StatusFlag != kStatusOk) return MoveFailed(s);
  int steps = kMoveSteps;
  if (auto value = StepValue(s.CurrentLine, "STEPS=")) steps = RoundedValue(*value);
  // A slide takes at least one step; fewer would divide by zero or move away from
  // the end point.
  if (steps < 1) return MoveFailed(s);
  const ImageBlock& image = s.graphics.ImageBuffer;
  const double dx = static_cast<double>(points.x2 - points.x1) / steps;
  const double dy = static_cast<double>(points.y2 - points.y1) / steps;
  double x = points.x1;
  double y = points.y1;
  try {
    for (int counter = 0; counter < steps; ++counter) {
      x += dx;
      y += dy;
      const int at_x = RoundedInteger(x);
      const int at_y = RoundedInteger(y);
      XorBlock(s, image, at_x, at_y);
      FrameWait(s, s.graphics.LastWaitTime + kMoveStepWait_s);
      XorBlock(s, image, at_x, at_y);
    }
    XorBlock(s, image, points.x2, points.y2);
  } catch (const RunFailure&) {
    MoveFailed(s);
  }
}

void LoadFramesCommand(RunnerState& s) {
  const std::optional<std::string_view> argument = TextAfterFirstBlank(s.CurrentLine);
  if (!argument) return;
  std::vector<std::string> names;
  std::string_view rest = *argument;
  for (;;) {
    const std::size_t comma = rest.find(',');
    if (comma == npos) {
      names.emplace_back(rest);
      for (auto& name : names) name = WithoutTrailingBlanks(name);
      break;
    }
    names.emplace_back(rest.substr(0, comma));
    // What follows a fourth name's comma is ignored.
    if (names.size() == kFrames) break;
    rest = rest.substr(comma + 1);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    if (name.find('.') == npos) name += ".img";
    try {
      ReadImageFile(s, name, s.graphics.AnimationFrames[i + 1]);
    } catch (const RunFailure&) {
      s.platform.PrintLine("ERROR GETTING IMAGE " + name);
      s.NoteScriptError("ERROR GETTING IMAGE " + name);
      s.LastKey = s.platform.InputLine();
      return;
    }
  }
}

void AnimateFramesCommand(RunnerState& s) {
  double step_x = kAnimateStepX;
  int step_y = kAnimateStepY;
  double pause_s = kAnimatePause_s;
  const PointPairValues points = PointPair(s);
  if (s.StatusFlag != kStatusOk) {
    s.platform.Beep();
    s.platform.PrintLine("@Animate error");
    return;
  }
  if (points.x2 == points.x1) step_x = 0.0;
  if (points.y2 == points.y1) step_y = 0;
  const std::string_view line = s.CurrentLine;
  if (auto value = StepValue(line, "STEPX=")) step_x = NumericValue(*value);
  if (auto value = StepValue(line, "STEPY=")) step_y = RoundedValue(*value);
  if (auto value = StepValue(line, "PAUSE=")) pause_s = NumericValue(*value) / 10;

  GraphicsState& g = s.graphics;
  for (int r = 1; r <= kFrames; ++r) g.FramePositions[static_cast<std::size_t>(r)] = {points.x1, points.y1};
  const int count_y = step_y == 0 ? kAnimateMaxSteps
                                  : RoundedInteger(std::abs(points.y2 - points.y1) / static_cast<double>(std::abs(step_y)));
  const int count_x = step_x == 0.0 ? kAnimateMaxSteps
                                    : RoundedInteger(std::abs(points.x2 - points.x1) / std::abs(step_x));
  const int steps = std::min({count_x, count_y, kAnimateMaxSteps});
  const int cycles = RoundedInteger(steps / 4.0);

  // Any failure while drawing (a frame never loaded, a position off the screen) ends
  // the animation without a message.
  try {
    for (int cycle = 0; cycle < cycles; ++cycle) {
      for (int r = 1; r <= kFrames; ++r) {
        const ImageBlock& frame = g.AnimationFrames[static_cast<std::size_t>(r)];
        FramePosition& at = g.FramePositions[static_cast<std::size_t>(r)];
        XorBlock(s, frame, at.x, at.y);
        for (int f = 1; f <= kFrames; ++f) {
          FramePosition& each = g.FramePositions[static_cast<std::size_t>(f)];
          each.x = RoundedInteger(each.x + step_x);
          each.y = RoundedInteger(static_cast<double>(each.y) + step_y);
        }
        FrameWait(s, g.LastWaitTime + pause_s);
        XorBlock(s, frame, RoundedInteger(at.x - step_x), RoundedInteger(static_cast<double>(at.y) - step_y));
      }
    }
  } catch (const RunFailure&) {
  }
}

void FrameWait(RunnerState& s, double target_s) {
  GraphicsState& g = s.graphics;
  KeyWait wait(s.platform, "frame");
  for (int polls = 1;; ++polls) {
    g.LastWaitTime = s.platform.SecondsSinceMidnight();
    if (std::abs(target_s) < 0.1 || std::abs(g.LastWaitTime) < 0.1 || g.LastWaitTime >= target_s) return;
    if (target_s - g.LastWaitTime > kHalfDay_s) return;
    // One frame wait, however often it looks at the clock until the next tick.
    if (std::optional<std::string> key = wait.NextWithin(target_s - g.LastWaitTime)) {
      if (*key == keys::kEsc) {
        s.LastKey = *key;
        return;
      }
      s.LastKey.clear();
    }
    if (polls >= kFrameWaitPolls) return;
  }
}

}  // namespace zel
