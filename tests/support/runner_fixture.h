// A runner on a headless console inside the test process, in a temporary current
// folder: for the cases that need to look at the runner's state or at the screen at a
// moment no dump shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/frontends/headless.h"
#include "console/key_script.h"
#include "console/screen_dump.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/platform/platform.h"
#include "support/zel_run.h"

namespace zeltest {

class RunnerFixture : public ::testing::Test {
 protected:
  RunnerFixture() : old_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~RunnerFixture() override { std::filesystem::current_path(old_dir_); }

  // Builds the console and runner with a key script; call before using `state()`.
  void Boot(const std::string& keys = "") {
    auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 9 * 3600.0);
    auto parsed = pc::ParseKeyScript(keys);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, parsed.events);
    pc::HeadlessFrontend* headless = frontend.get();
    console_ = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
    headless->TypeAhead(*console_);
    console_->SetTraceSink([this](std::string_view event) {
      trace_.emplace_back(event);
      screens_at_trace_.push_back(pc::DumpScreenText(*console_));
    });
    platform_ = std::make_unique<zel::Platform>(*console_, zel::DriveMap{}, zel::Charset::Auto);
    state_ = std::make_unique<zel::RunnerState>(*console_, *platform_);
  }

  zel::RunnerState& state() { return *state_; }
  pc::Console& console() { return *console_; }
  const TempDir& dir() const { return dir_; }
  std::string Screen() const { return pc::DumpScreenText(*console_); }
  // The screen's row as the dump shows it.
  std::string Row(int row) const {
    ZelRun run;
    run.screen = Screen();
    return run.Row(row);
  }

  // Runs one dot line as the dot-command dispatcher hands it to the graphics commands.
  void Run(const std::string& line) {
    state().CurrentLine = line;
    zel::UpcaseOutsideLiteral(state().CurrentLine);
    state().CommandWord = zel::CommandWordOf(state().CurrentLine);
    zel::DispatchGraphicsCommand(state());
  }
  // A pixel of the graphics screen, and how many pixels have a colour.
  int Pixel(int x, int y) { return console().bitmap().At(x, y); }
  int CountColor(int color) {
    const auto& pixels = console().bitmap().pixels;
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), color));
  }

  std::vector<std::string> trace_;
  std::vector<std::string> screens_at_trace_;  // the screen as each trace line was written

 private:
  TempDir dir_;
  std::filesystem::path old_dir_;
  std::unique_ptr<pc::Console> console_;
  std::unique_ptr<zel::Platform> platform_;
  std::unique_ptr<zel::RunnerState> state_;
};

}  // namespace zeltest
