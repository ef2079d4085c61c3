// Which display modes the machine can show, found once per run, and "@MONITOR", which
// jumps to the label of the first listed mode that it can.
#pragma once

namespace zel {

struct RunnerState;

// Tries every mode from 12 down to 0 and records in `ModeAvailable` which could be
// selected; leaves the display in text mode.
void DisplayProbe(RunnerState& s);

// "@MON": `StatusFlag` 0 with "@GOBACK:" and the chosen label left in `CurrentLine`
// (and "@GOB" in `CommandWord`), or `StatusFlag` 1 after its message.
void MonitorCommand(RunnerState& s);

// Shows the display `ScreenMode` names (a graphics mode, or the 80-column text screen
// for 0; a negative number leaves the display as it is) and sets `ScreenWidth`.
void ShowScreenMode(RunnerState& s);

}  // namespace zel
