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

// The requests by which the commands end the lesson. Each unwinds to the end-of-lesson
// module at the top of the runner (control/lesson_end.h), which carries it out, so that
// no lower layer calls up into it.
struct LessonLeft {};  // a leave that no "GO:" label turned into a jump
struct LessonOver {};  // the end-of-lesson sequence, past the commands it hands back
struct RunnerExit {};  // the runner ends, or hands over to the lesson editor
// The program ends at once, its files closed, back to the shell (".END", "@END", Esc at
// a menu with nowhere to go); from a graphics screen, after a change to text mode.
struct ProgramEnd {
  bool text_mode_first = true;
};

}  // namespace zel
