// The question-bank sequence that drives the interpreter loop after "@QBA".
#pragma once

namespace zel {

struct RunnerState;

// "@QBA": opens a question bank and starts its sequence.
void QuestionBankCommand(RunnerState& s);

// Shows the next question of the sequence, or ends the sequence.
void RunBankSequenceStep(RunnerState& s);

}  // namespace zel
