// ".PCX": a picture shown by the picture program zelpcx, started through the command
// interpreter with the display type of the screen mode, the picture's name and its
// position; the runner waits until it has ended.
#pragma once

namespace zel {

struct RunnerState;

// Reads `CurrentLine`; sets `PcxDisplayType` and replaces `CurrentLine` by the text
// after its first blank.
void PcxCommand(RunnerState& s);

}  // namespace zel
