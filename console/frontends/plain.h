// The plain frontend, for screen readers and braille displays: what the lesson shows
// goes to standard output as plain lines in reading order (console/transcript.h), with
// no cursor addressing and no colours, and keys come from standard input as a terminal
// sends them. From a terminal the keys come as they are typed and time is real; from a
// pipe or a file they are a script of keys, delivered one to each wait for the student
// that has no time limit, on a virtual clock: timed waits run out.
#pragma once

#include <memory>

#include "console/clock.h"
#include "console/console.h"

namespace pc {

// Whether standard input is a terminal: then the console runs on the real clock.
bool PlainInputIsTerminal();

// `virtual_clock` is the console's clock when standard input is not a terminal (it
// must outlive the frontend), made as for headless runs; nullptr otherwise.
std::unique_ptr<Frontend> MakePlainFrontend(VirtualClock* virtual_clock);

}  // namespace pc
