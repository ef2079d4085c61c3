#include "runner/questions/answer_entry.h"

#include "runner/core/runner_state.h"

namespace zel {

void TranslateAltKey(RunnerState& s) {
  if (s.LastKey.size() != 2) return;
  const int code = static_cast<unsigned char>(s.LastKey[1]);
  for (int row = 1; row <= kAltKeyRows; ++row) {
    if (s.AltKeyTable[row].AltKeyCode == code) {
      s.LastKey = std::string(1, static_cast<char>(s.AltKeyTable[row].AltKeyChar));
      return;
    }
  }
}

}  // namespace zel
