// The terminal frontend: the console shown in the terminal the program runs in, in the
// characters of its charset and the colours it has, graphics as symbols or as images
// of its image protocol; the terminal's keys turned into PC keys.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace pc {

// True when standard input and output are both terminals.
bool TerminalFrontendAvailable();

// The ways --terminal-graphics may name to draw graphics modes.
inline constexpr const char* kTerminalGraphicsChoices[] = {"auto", "symbols", "sixel", "kitty", "iterm", "none"};

// Takes over the terminal (raw mode, alternate screen), drawing graphics modes as
// `graphics` says ("auto": the best the terminal offers). On failure, a terminal that
// cannot place the cursor among them, returns nothing and says why.
std::unique_ptr<Frontend> MakeTerminalFrontend(std::string& error, const std::string& graphics = "auto");

}  // namespace pc
