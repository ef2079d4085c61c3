// zeltool gift: a lesson's questions to the GIFT text format of web quiz tools, and
// GIFT short-answer and numeric questions to the source of a question bank.
#pragma once

#include <string>
#include <vector>

#include "tools/exit_status.h"

namespace zeltool {

// The part of zeltool's help that describes the commands.
std::string GiftCommandsHelp();

// "zeltool gift export LESSON [OUTPUT]" and "zeltool gift import QUIZ.gift SOURCE". What
// the other side cannot say is reported on standard error as
// "FILE:LINE:1: warning: message".
ExitStatus RunGift(const std::vector<std::string>& args);

}  // namespace zeltool
