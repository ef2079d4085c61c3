// What the libFuzzer targets share: a scratch folder of their own as the current folder,
// a runner on a headless console, and inputs made of several files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/frontends/headless.h"
#include "console/key_script.h"
#include "runner/core/failure.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/graphics/graphics_commands.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"

namespace zelfuzz {

// An input that stands for several files holds them one after the other, each ended by
// this line (the last needs none).
inline constexpr std::string_view kPartSeparator = "\n#####\n";

inline std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size,
                                           std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const std::size_t end = rest.find(kPartSeparator);
    if (end == std::string_view::npos) break;
    out.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + kPartSeparator.size());
  }
  out.emplace_back(rest);
  out.resize(parts);
  return out;
}

// Makes a fresh folder under the system's temporary folder the current folder, once per
// process, and empties it for each input.
inline void FreshFolder() {
  static const std::filesystem::path folder = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "zelfuzz.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    std::filesystem::current_path(templ);
    // Lessons made of arbitrary bytes must not start programs.
    zel::AllowProgramStarts(false);
    return std::filesystem::path(templ);
  }();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A runner on a headless console that types `keys`.
class Runner {
 public:
  explicit Runner(const std::string& keys = "") {
    auto clock = std::make_unique<pc::VirtualClock>(2026, 12, 20, 9 * 3600.0);
    auto parsed = pc::ParseKeyScript(keys);
    if (!parsed.error.empty()) std::abort();
    auto frontend = std::make_unique<pc::HeadlessFrontend>(*clock, parsed.events);
    pc::HeadlessFrontend* headless = frontend.get();
    console_ = std::make_unique<pc::Console>(std::move(clock), std::move(frontend));
    headless->TypeAhead(*console_);
    platform_ = std::make_unique<zel::Platform>(*console_, zel::DriveMap{}, zel::Charset::Auto);
    state_ = std::make_unique<zel::RunnerState>(*console_, *platform_);
  }
  zel::RunnerState& state() { return *state_; }
  pc::Console& console() { return *console_; }

 private:
  std::unique_ptr<pc::Console> console_;
  std::unique_ptr<zel::Platform> platform_;
  std::unique_ptr<zel::RunnerState> state_;
};

// Runs one dot line as the dot-command dispatcher hands it to the graphics commands; a
// run-time failure is the line's clean end.
inline void RunGraphicsLine(zel::RunnerState& s, const std::string& line) {
  s.CurrentLine = line;
  zel::UpcaseOutsideLiteral(s.CurrentLine);
  s.CommandWord = zel::CommandWordOf(s.CurrentLine);
  try {
    zel::DispatchGraphicsCommand(s);
  } catch (const zel::RunFailure&) {
  }
}

}  // namespace zelfuzz
