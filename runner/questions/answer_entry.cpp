#include "runner/questions/answer_entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/script/leave_requests.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"
#include "runner/text/function_keys.h"

namespace zel {
namespace {

// The low note that refuses a wrong key during forced typing.
constexpr std::string_view kWrongKeySound = "O1mfA8";


bool LeaveRequested(const RunnerState& s) { return s.EscPending == 1 || s.FunctionKeyPending > 0; }

// Where a character of the answer was echoed.
struct EchoCell {
  int row;
  int col;
};

// The echo of a typed answer, one screen cell per character of the answer, so that
// Backspace blanks the cell of the character it deletes, also after the answer has
// wrapped onto the next row or scrolled the screen.
class AnswerEcho {
 public:
  explicit AnswerEcho(Platform& p) : p_(p) {}

  void Print(std::string_view key) {
    const int width = p_.WidthCols();
    for (char c : key) {
      const int row = p_.CursorRow();
      const int col = p_.CursorCol();
      p_.Print(std::string_view(&c, 1));
      // A cursor that reads the last column may already be past it, waiting for the
      // next character to wrap; then this character opened the next row.
      if (col == width && p_.CursorCol() == 2) {
        if (p_.CursorRow() == row) {
          // The bottom row scrolled the screen up.
          for (EchoCell& cell : cells_) --cell.row;
        }
        cells_.push_back({p_.CursorRow(), 1});
      } else {
        cells_.push_back({row, col});
      }
    }
  }

  // Blanks the cell of the last character and puts the cursor there.
  void EraseLast() {
    const EchoCell cell = cells_.back();
    cells_.pop_back();
    if (cell.row < 1) return;  // scrolled off the top of the screen
    p_.Locate(cell.row, cell.col);
    p_.Print(" ");
    p_.Locate(cell.row, cell.col);
  }

 private:
  Platform& p_;
  std::vector<EchoCell> cells_;
};

// One blank comes off the end of an answer, then one off its start.
std::string TrimmedAnswer(std::string answer) {
  if (!answer.empty() && answer.back() == ' ') answer.pop_back();
  if (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  return answer;
}

}  // namespace

bool IsForcedQuestion(const RunnerState& s) {
  const auto& right = s.question.RightEntries;
  return !right.empty() &&
         (right[0].mode == MatchMode::Forced || right[0].mode == MatchMode::ForcedNoCase);
}

EntryEnd ReadAnswerLine(RunnerState& s) {
  Platform& p = s.platform;
  s.CurrentLine.clear();
  AnswerEcho echo(p);
  p.SetCursorVisible(true);
  KeyWait wait(p, wait_name::kAnswer);
  for (;;) {
    s.LastKey = wait.Next();
    TranslateAltKey(s);
    if (s.LastKey == keys::kBackspace) {
      if (s.CurrentLine.empty()) continue;
      s.CurrentLine.pop_back();
      echo.EraseLast();
      continue;
    }
    if (s.LastKey == keys::kEnter) {
      p.NewLine();
      return EntryEnd::Finished;
    }
    // Every other key is part of the answer as it was read, extended keys with both
    // characters, before Esc and the function keys are looked at.
    p.SetCursorVisible(true);
    echo.Print(s.LastKey);
    s.CurrentLine += s.LastKey;
    FunctionKeyCheck(s);
    if (s.EscPending == 1) return EntryEnd::LeftEarly;
    if (s.FunctionKeyPending > 0) {
      FunctionKeyAction(s);
      s.LessonFileName.clear();
      p.ClearScreen();
      LeaveLesson(s);
      return EntryEnd::LeftEarly;
    }
  }
}

EntryEnd ForcedTyping(RunnerState& s) {
  Platform& p = s.platform;
  const AnswerEntry& entry = s.question.RightEntries.at(0);
  const bool no_case = entry.mode == MatchMode::ForcedNoCase;
  const std::string target = no_case ? UpcasedAscii(entry.text) : entry.text;
  KeyWait wait(p, wait_name::kAnswer);
  for (char wanted : target) {
    for (;;) {
      p.SetCursorVisible(true);
      s.LastKey = wait.Next();
      TranslateAltKey(s);
      FunctionKeyCheck(s);
      // The pending key is left to the interpreter loop; no function key runs here.
      if (LeaveRequested(s)) return EntryEnd::LeftEarly;
      // An extended key other than a defined function key is empty now: never right.
      const std::string compared = no_case ? UpcasedAscii(s.LastKey) : s.LastKey;
      if (compared.size() == 1 && compared[0] == wanted) {
        p.Print(s.LastKey);
        break;
      }
      p.Play(kWrongKeySound);
    }
  }
  if (s.question.AutoEnter == 1) return EntryEnd::Finished;
  // Every key but Enter is ignored, Esc included.
  while (wait.Next() != keys::kEnter) {
  }
  p.NewLine();
  return EntryEnd::Finished;
}

AnswerOutcome ObtainAnswer(RunnerState& s) {
  Platform& p = s.platform;
  p.Print(s.question.AnswerPrompt);
  const int answer_col = p.CursorCol();
  if (IsForcedQuestion(s)) {
    return ForcedTyping(s) == EntryEnd::LeftEarly ? AnswerOutcome::LeftEarly
                                                  : AnswerOutcome::ForcedDone;
  }
  for (;;) {
    if (ReadAnswerLine(s) == EntryEnd::LeftEarly) return AnswerOutcome::LeftEarly;
    s.LastAnswer = s.CurrentLine;
    if (!s.LastAnswer.empty()) break;
    // Asked again where the answer began; the prompt is not printed again.
    p.Play(s.EmptyAnswerSound);
    p.Locate(std::max(1, p.CursorRow() - 1), answer_col);
  }
  // Enter has already moved to the next row: this leaves an empty row before what follows.
  p.NewLine();
  s.LastAnswer = TrimmedAnswer(s.LastAnswer);
  return AnswerOutcome::Typed;
}

}  // namespace zel
