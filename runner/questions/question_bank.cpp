#include "runner/questions/question_bank.h"

#include "runner/core/runner_state.h"

namespace zel {

// Question banks are not read yet: a sequence ends at once.
void QuestionBankCommand(RunnerState&) {}
void RunBankSequenceStep(RunnerState& s) { s.BankSequenceActive = 0; }

}  // namespace zel
