// The terminal frontend: the console shown in the terminal the program runs in, with
// UTF-8 characters and ANSI colours; the terminal's keys turned into PC keys.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace pc {

// True when standard input and output are both terminals.
bool TerminalFrontendAvailable();

// Takes over the terminal (raw mode, alternate screen). On failure returns nothing and
// says why.
std::unique_ptr<Frontend> MakeTerminalFrontend(std::string& error);

}  // namespace pc
