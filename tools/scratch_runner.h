// A runner of its own on a headless console that no key reaches, for the tools that
// read lessons as zel reads them: they hand it one step at a time and look at what the
// step did and showed.
#pragma once

#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"

namespace zeltool {

class ScratchRunner {
 public:
  ScratchRunner(const zel::DriveMap& drives, zel::Charset charset);

  zel::RunnerState& state() { return state_; }
  pc::Console& console() { return console_; }

  // The lines the screen shows (in CP437, as the lesson's text), blanks at their ends
  // removed, empty rows left out.
  std::vector<std::string> ScreenLines() const;

 private:
  pc::VirtualClock* clock_;  // owned by the console
  pc::Console console_;
  zel::Platform platform_;
  zel::RunnerState state_;
};

}  // namespace zeltool
