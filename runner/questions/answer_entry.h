// Reading the student's answers, and the key translation every wait for a key shares.
#pragma once

namespace zel {

struct RunnerState;

// How obtaining one answer ended.
enum class AnswerOutcome {
  Typed,       // an answer is in `LastAnswer`, to be judged
  ForcedDone,  // the right answer was typed to its end by forced typing
  LeftEarly,   // Esc or a function key: `EscPending` or `FunctionKeyPending` is set
};

// How one of the two ways of typing an answer ended.
enum class EntryEnd {
  Finished,
  LeftEarly,  // `EscPending` or `FunctionKeyPending` is set
};

// Obtains one answer for the question being asked: prints the prompt, then reads a
// line (or runs forced typing when the first right entry is forced). An empty line is
// refused with `EmptyAnswerSound` and read again at the same place; a typed answer is
// left in `LastAnswer` with one blank taken off each end.
AnswerOutcome ObtainAnswer(RunnerState& s);

// Reads a typed line with echo and Backspace into `CurrentLine`, every key translated
// and checked for Esc and function keys. Ends early with `EscPending` set on Esc; on a
// defined function key runs its action, clears the screen and leaves the lesson, and
// (when a "GO:" label keeps the lesson going) ends early with `FunctionKeyPending` set.
EntryEnd ReadAnswerLine(RunnerState& s);

// Makes the student type the text of right entry 1 key by key; a wrong key is refused
// with a low note. Ends after the last key when `AutoEnter` is 1, else at Enter.
// Ends early, at once, with `EscPending` or `FunctionKeyPending` set.
EntryEnd ForcedTyping(RunnerState& s);

// Whether the question is answered by forced typing: its first right entry is forced.
bool IsForcedQuestion(const RunnerState& s);


}  // namespace zel
