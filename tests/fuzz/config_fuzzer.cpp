// The two files start-up reads from the current folder: ZELKEYS.DAT, whose unknown key
// names wait for Enter, and the settings file vemoli2.INI.
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "fuzz_harness.h"
#include "runner/control/config_files.h"
#include "runner/core/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelfuzz::FreshFolder();
  const std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 2);
  zelfuzz::WriteFile("ZELKEYS.DAT", parts[0]);
  zelfuzz::WriteFile("vemoli2.INI", parts[1]);
  zelfuzz::Runner runner("{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}");
  zel::RunnerState& s = runner.state();
  zel::LoadAltKeyTable(s);
  try {
    zel::ApplyAltKeyFile(s);
  } catch (const pc::InputExhausted&) {
  } catch (const zel::RunFailure&) {
  }
  for (int row = 1; row <= zel::kAltKeyRows; ++row) {
    if (s.AltKeyTable[static_cast<std::size_t>(row)].AltKeyChar < 0) std::abort();
  }
  zel::ReadSettingsFile(s);
  return 0;
}
