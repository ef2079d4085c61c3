// The information fields 1 to 10 that ".INF" fills and the grade report writes.
#pragma once

namespace zel {

struct RunnerState;

// ".INF": asks for, or sets, one of the information fields 1 to 10.
void InfCommand(RunnerState& s);

}  // namespace zel
