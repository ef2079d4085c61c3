// The graphics commands that every dot line reaches after the text commands.
#pragma once

namespace zel {

struct RunnerState;

// The graphics entry point: ".SCR" in every mode, the drawing commands only on a
// graphics screen.
void DispatchGraphicsCommand(RunnerState& s);

// "@MON": lists the display modes; `StatusFlag` 0 when it left a command to carry out.
void MonitorCommand(RunnerState& s);

}  // namespace zel
