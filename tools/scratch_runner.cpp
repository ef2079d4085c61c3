/*
 * Builds a runner on a headless console with a virtual clock and an empty list of scripted events,
 * and reads its screen back as text.
 */
#include "tools/scratch_runner.h"

#include <memory>
#include <sstream>

#include "console/cp437.h"
#include "console/frontends/headless.h"
#include "console/screen_dump.h"

namespace zeltool {

// The clock comes first because console_ takes ownership of it and the frontend is built from it;
// platform_ and state_ then build on console_.
ScratchRunner::ScratchRunner(const zel::DriveMap& drives, zel::Charset charset)
    : clock_(new pc::VirtualClock(2026, 1, 1, 9 * 3600.0)),
      console_(std::unique_ptr<pc::Clock>(clock_),
               std::make_unique<pc::HeadlessFrontend>(*clock_, std::vector<pc::ScriptEvent>{})),
      platform_(console_, drives, charset),
      state_(console_, platform_) {}

std::vector<std::string> ScratchRunner::ScreenLines() const {
  std::vector<std::string> lines;
  std::istringstream dump(pc::DumpScreenText(console_));
  for (std::string row; std::getline(dump, row);) {
    const std::size_t end = row.find_last_not_of(' ');
    if (end != std::string::npos) lines.push_back(pc::Utf8ToCp437(row.substr(0, end + 1)));
  }
  return lines;
}

}  // namespace zeltool
