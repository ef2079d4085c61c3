// Function keys F1 to F10 bound by ".FUN", the speech program of ".TAL", and the used
// file of ".USE".
#pragma once

namespace zel {

struct RunnerState;

// Looks at the key just read (`LastKey`) in a pause, an answer or a field: sets
// `EscPending` for Esc (while Esc is enabled) or `FunctionKeyPending` for a defined
// function key, and empties `LastKey` when it was a two-character key.
void FunctionKeyCheck(RunnerState& s);

// Runs the definition of `FunctionKeyPending`: its command line, and for a "GO:" part
// the jump in `CurrentLine` with `GoActive` set.
void FunctionKeyAction(RunnerState& s);

// ".FUN": stores a function key's definition.
void FunctionCommand(RunnerState& s);

// ".TAL": hands the parameter to the speech program.
void TalkCommand(RunnerState& s);

// ".USE": reads the following script lines from another lesson file.
void UseCommand(RunnerState& s);

// Turns an ALT+key in `LastKey` into the character ZELKEYS.DAT assigned to it
// (character 0 when none was assigned); other keys stay as they are.
void TranslateAltKey(RunnerState& s);

}  // namespace zel
