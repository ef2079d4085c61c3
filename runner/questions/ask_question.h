// The try loop: asking a prepared question until it is answered right or the tries
// are used.
#pragma once

#include <string>

namespace zel {

struct RunnerState;

// How asking a question ended.
enum class AskOutcome {
  Judged,     // `LastRightTry` holds the try that was right, or 0
  LeftEarly,  // Esc or a function key during answer entry; `LastRightTry` is unchanged
};

// Asks the question in the question tables: shows its text at every try, judges each
// answer against the right entries and then the wrong ones, and shows the responses
// of the entry that matched (or the other-wrong lines), then the final lines after
// the last failed try.
AskOutcome AskQuestion(RunnerState& s);

// Shows one line of a question or a response: a "." line is run as a dot command,
// any other line is printed.
void ShowQuestionLine(RunnerState& s, const std::string& line);

}  // namespace zel
