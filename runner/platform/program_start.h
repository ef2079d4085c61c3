// Starting other programs from a lesson: command lines through the command interpreter
// and the interactive shell, each on a pseudo-terminal whose output lands on the
// console's screen where the lesson's text stopped; and a program started in place of
// the runner (the lesson editor).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/platform/program_lookup.h"

namespace pc {
class Console;
}

namespace zel {

// Runs a DOS command line (code page 437) through "/bin/sh -c" on a pseudo-terminal of
// the console's size and waits until it has ended and its output is on the screen.
// Traces "run LINE". The first word is replaced by the program FindProgram finds for
// it; a word it finds nothing for is left for the shell to run or report.
//
// The screen is neither cleared nor restored: the program writes from the console's
// cursor on, scrolling moves the lesson's text with its own, and the cursor stays where
// the program left it. Keys typed meanwhile go to the program. In the headless frontend
// the key script keeps its keys for the lesson: the program is given end of input (line
// kill, then end of file) again each time it writes something, so that a program
// reading its terminal ends; a program that just keeps running is waited for.
//
// Returns the program's exit status, or 128 plus the signal number that ended it.
// Throws RunFailure (device I/O error) when no terminal or process can be made.
int RunCommandLine(pc::Console& console, std::string_view cp437_command_line);

// Runs a program through the command interpreter as RunCommandLine does, with one
// argument that the interpreter takes as text, whatever characters it holds (a lesson's
// text for the speech program must not become shell syntax). Traces "run PROGRAM TEXT"
// with the text as given. `options` (UTF-8) go before the text, each as one argument,
// and are not traced: they are the runner's settings the program shares, not the lesson's.
int RunProgramWithText(pc::Console& console, std::string_view cp437_program,
                       std::string_view cp437_text, const std::vector<std::string>& options = {});

// Starts the student's shell ($SHELL, else /bin/sh) on the console as RunCommandLine
// does and returns when the student leaves it. Traces "shell". In the headless frontend
// all of the key script's keys go to the shell at once, since nothing tells how many it
// will read; when none are left it is given end of input.
int RunInteractiveShell(pc::Console& console);

// Starts a program in place of the runner, named as for FindProgram, with the given
// arguments (argv[0] is the resolved path) and the runner's environment. The caller
// traces the start and shuts the console down first, so that the terminal is given
// back. Returns only when the program could not be started, with the errno value
// (ENOENT when no program of that name was found); the caller then ends the run.
int ExecInPlace(std::string_view program, const std::vector<std::string>& args);

// Whether programs may be started at all; on unless a harness that runs lessons made of
// arbitrary bytes turns it off. While off, every start above is traced and then acts as
// a program that cannot be found (status 127, ENOENT for ExecInPlace).
void AllowProgramStarts(bool allowed);

}  // namespace zel
