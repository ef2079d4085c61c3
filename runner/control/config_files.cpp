#include "runner/control/config_files.h"

#include "console/keyboard.h"
#include "runner/core/runner_state.h"

namespace zel {

void LoadAltKeyTable(RunnerState& s) {
  int row = 0;
  for (const pc::AltKey& key : pc::MainBlockAltKeys()) {
    s.AltKeyTable[++row] = AltKeyRow{key.name, key.code, 0};
  }
  s.alt_key_row_count = row;
}

// The two files are not read yet.
void ApplyAltKeyFile(RunnerState&) {}
void ReadSettingsFile(RunnerState&) {}

}  // namespace zel
