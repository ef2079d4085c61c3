// The start-up sequence of the lesson runner: the two start modes, loading the lesson,
// running it and leaving the runner.
#pragma once

namespace zel {

struct RunnerState;

// Runs the whole program on the state's console. Ends by throwing ProgramExit (or, in
// the headless frontend, the console's InputExhausted).
[[noreturn]] void RunStartup(RunnerState& s);

}  // namespace zel
