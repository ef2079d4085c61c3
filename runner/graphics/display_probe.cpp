#include "runner/graphics/display_probe.h"

#include <string>
#include <string_view>

#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"

namespace zel {

void ShowScreenMode(RunnerState& s) {
  if (s.ScreenMode >= 1) {
    if (!s.platform.SelectMode(s.ScreenMode)) {
      throw RunFailure(failure::kIllegalFunctionCall);
    }
  } else if (s.ScreenMode == 0) {
    s.platform.TextMode(80);
  }
  // A negative number leaves the display as it is.
  s.ScreenWidth = s.ScreenMode == 1 ? 40 : 80;
}
namespace {

constexpr std::size_t npos = std::string::npos;

// Two whole-note rests after the message: a pause of about four seconds.
constexpr std::string_view kMonitorErrorSound = "MFP1P1";

void MonitorFailed(RunnerState& s) {
  s.StatusFlag = kStatusFailed;
  s.platform.PrintLine("ERROR IN @MONITOR COMMAND OR MODE NOT AVAILABLE");
  s.NoteScriptError("ERROR IN @MONITOR COMMAND OR MODE NOT AVAILABLE");
  s.platform.Play(kMonitorErrorSound);
}

std::string WithoutTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(last == npos ? std::string_view() : text.substr(0, last + 1));
}

}  // namespace

void DisplayProbe(RunnerState& s) {
  auto& available = s.graphics.ModeAvailable;
  available[0] = 1;
  // Without a graphics adapter even the colour adapter's mode fails: only text.
  if (!s.platform.SelectMode(1)) {
    s.platform.TextMode(80);
    return;
  }
  for (int m = 1; m <= kProbedModes; ++m) available[static_cast<std::size_t>(m)] = 0;
  for (int m = kProbedModes; m >= 0; --m) {
    if (s.platform.SelectMode(m)) available[static_cast<std::size_t>(m)] = 1;
  }
}

void MonitorCommand(RunnerState& s) {
  if (s.display_probe_done == 0) {
    DisplayProbe(s);
    s.display_probe_done = 1;
    // Back to the display the lesson had; the probe has cleared it.
    ShowScreenMode(s);
  }
  TakeLiteralParameter(s.CurrentLine);
  s.StatusFlag = kStatusOk;
  std::string_view rest = s.CurrentLine;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::size_t colon = rest.find(':');
    if (colon == npos) return MonitorFailed(s);
    const int mode = RoundedValue(rest);
    if (mode < 0 || mode > kProbedModes) return MonitorFailed(s);
    const std::size_t label_end = comma == npos ? rest.size() : comma;
    // An entry without a colon before one with a colon takes the label backwards.
    if (label_end < colon + 1) throw RunFailure(failure::kIllegalFunctionCall);
    std::string label = WithoutTrailingBlanks(rest.substr(colon + 1, label_end - colon - 1));
    UpcaseAscii(label);
    if (s.graphics.ModeAvailable[static_cast<std::size_t>(mode)] == 1) {
      s.CurrentLine = "@GOBACK:" + label;
      s.CommandWord = "@GOB";
      return;
    }
    if (comma == npos) return MonitorFailed(s);
    rest = rest.substr(comma + 1);
  }
}

}  // namespace zel
