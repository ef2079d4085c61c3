// Boxes, frames and choice menus.
#pragma once

namespace zel {

struct RunnerState;

// ".BOX": a box of the following lines up to ".END".
void BoxCommand(RunnerState& s);
// ".BOR": a frame around the screen.
void BorderCommand(RunnerState& s);
// "@CAS": a choice menu; `StatusFlag` 0 when it left a command to carry out.
void ChoiceMenu(RunnerState& s);

}  // namespace zel
