#include "console/frontends/terminal.h"

#include <unistd.h>

namespace pc {

bool TerminalFrontendAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<Frontend> MakeTerminalFrontend(std::string& error) {
  error = "the terminal frontend is not built yet";
  return nullptr;
}

}  // namespace pc
