#include "runner/questions/ask_question.h"

#include <algorithm>
#include <vector>

#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/platform/platform.h"
#include "runner/questions/answer_entry.h"
#include "runner/questions/answer_matching.h"
#include "runner/text/dot_commands.h"
#include "runner/text/text_output.h"

namespace zel {
namespace {

void ShowLines(RunnerState& s, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ShowQuestionLine(s, line);
}

// The response lines first to last (counted from 1) of a response table.
void ShowResponses(RunnerState& s, const std::vector<std::string>& table, const AnswerEntry& entry) {
  const int last = std::min(entry.last_response, static_cast<int>(table.size()));
  for (int i = std::max(entry.first_response, 1); i <= last; ++i) {
    ShowQuestionLine(s, table[static_cast<std::size_t>(i - 1)]);
  }
}

// The first entry of the table, in order, that the answer matches.
const AnswerEntry* FirstMatch(const std::vector<AnswerEntry>& entries, int count,
                              std::string_view answer) {
  for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) {
    if (AnswerMatches(answer, entries[static_cast<std::size_t>(i)]) == Match::Yes) {
      return &entries[static_cast<std::size_t>(i)];
    }
  }
  return nullptr;
}

}  // namespace

void ShowQuestionLine(RunnerState& s, const std::string& line) {
  s.CurrentLine = line;
  if (!line.empty() && line[0] == '.') {
    DispatchDotCommand(s);
  } else {
    PrintTextLine(s);
  }
}

AskOutcome AskQuestion(RunnerState& s) {
  QuestionState& q = s.question;
  for (int try_number = 1;; ++try_number) {
    ShowLines(s, q.QuestionText);
    const AnswerOutcome outcome = ObtainAnswer(s);
    if (outcome == AnswerOutcome::LeftEarly) return AskOutcome::LeftEarly;

    // A forced answer is right with the first entry; a typed one is right with the
    // first right entry it matches.
    const AnswerEntry* right = outcome == AnswerOutcome::ForcedDone
                                   ? &q.RightEntries.at(0)
                                   : FirstMatch(q.RightEntries, kMaxRightEntries, s.LastAnswer);
    if (right != nullptr) {
      ShowResponses(s, q.RightResponses, *right);
      s.LastRightTry = try_number;
      return AskOutcome::Judged;
    }

    // Wrong entries beyond the table's capacity were counted, not stored: said once.
    if (q.wrong_entry_count > s.max_wrong_answers) {
      s.platform.Beep();
      s.platform.PrintLine("MAXIMUM WRONGS" + PrintedNumber(s.max_wrong_answers) + " EXCEEDED");
      q.wrong_entry_count = s.max_wrong_answers;
    }
    const AnswerEntry* wrong = FirstMatch(q.WrongEntries, q.wrong_entry_count, s.LastAnswer);
    if (wrong != nullptr) {
      ShowResponses(s, q.WrongResponses, *wrong);
    } else {
      ShowLines(s, q.OtherWrongResponses);
    }
    // A try count of 1 or less allows exactly one try.
    if (try_number >= q.MaxTries) {
      s.LastRightTry = 0;
      ShowLines(s, q.FinalResponses);
      return AskOutcome::Judged;
    }
  }
}

}  // namespace zel
