// zeltool bank: question banks (NAME.QD3 and NAME.QDR) made from a plain text file of
// questions, listed, and shown question by question.
#pragma once

#include <string>
#include <vector>

#include "tools/exit_status.h"

namespace zeltool {

// The part of zeltool's help that describes these commands.
std::string BankCommandsHelp();

// Runs "bank build", "bank list" or "bank show" with the words after "bank". Messages
// go to standard error, listings to standard output.
ExitStatus RunBank(const std::vector<std::string>& args);

}  // namespace zeltool
