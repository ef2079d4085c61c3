// Reading the student's answers, and the key translation every wait for a key shares.
#pragma once

namespace zel {

struct RunnerState;

// Turns an ALT+key in `LastKey` into the character ZELKEYS.DAT assigned to it
// (character 0 when none was assigned); other keys stay as they are.
void TranslateAltKey(RunnerState& s);

}  // namespace zel
