// How a run ends. Both unwind from wherever the decision is taken, so that no handler
// prints anything after it.
#pragma once

#include <string>

namespace zel {

// The lesson is over: unwinds to the interpreter loop's caller, which closes all files
// and leaves the runner.
struct RunEnds {};

// The program ends now: back to the shell, or, with a program name, into that program
// started in place of the runner.
struct ProgramExit {
  std::string program_in_place;
  // Text for standard output once the screen is given back (code page 437).
  std::string after_screen;
};

}  // namespace zel
