/*
 * Turns special keys into requests held in the shared runner state, and carries out the script
 * commands that define such keys, speak a text or switch to another lesson file. FunctionCommand
 * stores definitions by key number, FunctionKeyCheck matches a key just read against them and
 * leaves the number pending, and FunctionKeyAction then runs that definition. A jump is only
 * prepared here, as a line and flags in the state.
 */
#include "runner/text/function_keys.h"

#include "runner/script/lesson_codec.h"
#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"
#include "runner/platform/program_start.h"
#include "runner/text/text_output.h"

namespace zel {
namespace {

// The second characters of F1 to F10 (scan codes 59 to 68).
constexpr std::string_view kFunctionKeyCodes = ";<=>?@ABCD";
constexpr int kFunctionKeys = 10;

// The short rest played after the speech program has run.
constexpr std::string_view kAfterTalkSound = "mfp32";

void SetGoJump(RunnerState& s, const std::string& label) {
  s.GoLabel = label;
  s.CurrentLine = "@GOBACK:" + label;
  s.CommandWord = "@GOB";
  s.GoActive = 1;
}

void ShowDefinitionMessage(RunnerState& s) {
  s.platform.Print("Function " + s.CurrentLine + " not properly defined " + s.PressEnterPrompt);
  s.platform.InputLine();
}

}  // namespace

// Both requests are cleared before the empty-key test, so one left by an earlier key never
// outlasts the next check.
void FunctionKeyCheck(RunnerState& s) {
  s.FunctionKeyPending = 0;
  s.EscPending = 0;
  if (s.LastKey.empty()) return;
  if (s.EscEnabled == 1 && s.LastKey == keys::kEsc) {
    s.EscPending = 1;
  } else if (s.FunctionKeysOn == 1 && s.LastKey[0] == '\0' && s.LastKey.size() >= 2) {
    // The position in the string gives the key number: F3 sends "=", found at 2, so n is 3. A code
    // not in the string gives 0, which is no key.
    const std::size_t at = kFunctionKeyCodes.find(s.LastKey[1]);
    const int n = at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
    if (n >= 1 && n <= kFunctionKeys && !s.FunctionKeyTable[n].empty()) s.FunctionKeyPending = n;
  }
  // This comes last because the match above still needs the second character.
  if (s.LastKey[0] == '\0') s.LastKey.clear();
}

void FunctionKeyAction(RunnerState& s) {
  const std::string& d = s.FunctionKeyTable[s.FunctionKeyPending];
  const std::size_t shell = d.find("SHELL:");
  const std::size_t go = d.find("GO:");
  if (shell != std::string::npos && go == std::string::npos) {
    s.platform.RunCommandLine(d.substr(shell + 6));
    return;
  }
  if (shell != std::string::npos && go != std::string::npos) {
    // With "SHELL:DIR GO:MENU", shell is 0 and go is 10, so the command line is the 4 characters
    // "DIR " and the label is "MENU".
    const std::string label = d.substr(go + 3);
    // The command line runs from after "SHELL:" up to "GO:"; a "GO:" before "SHELL:"
    // gives a negative length, which the string functions reject.
    if (go < shell + 6) throw RunFailure(failure::kIllegalFunctionCall);
    s.platform.RunCommandLine(d.substr(shell + 6, go - shell - 6));
    SetGoJump(s, label);
    return;
  }
  if (go != std::string::npos) SetGoJump(s, d.substr(go + 3));
}

void FunctionCommand(RunnerState& s) {
  const std::string& line = s.CurrentLine;
  const double number = NumericValue(line.size() > 4 ? std::string_view(line).substr(4) : "");
  // The range is tested before rounding; a number outside it becomes 0 and is refused below like
  // any other bad key number.
  const int n = (number > -32768.5 && number < 32767.5) ? RoundedInteger(number) : 0;
  const std::size_t equals = line.find('=');
  if (n < 1 || n > kFunctionKeys || equals == std::string::npos ||
      (line.find("GO:") == std::string::npos && line.find("SHELL:") == std::string::npos)) {
    ShowDefinitionMessage(s);
    return;
  }
  // FunctionKeyAction searches for "SHELL:" and "GO:" in capitals, so the definition is stored
  // that way, its command line and label included.
  s.FunctionKeyTable[n] = UpcasedAscii(std::string_view(line).substr(equals + 1));
  s.FunctionKeysOn = 1;
}

void TalkCommand(RunnerState& s) {
  TakeLiteralParameter(s.CurrentLine);
  if (s.CurrentLine.empty()) return;
  // The speech program gets its text between the two markers as one argument, so that
  // nothing in a lesson's sentence is read as a command; the student's text may go in.
  s.platform.RunProgramWithText("ZELTALK", "(*" + ShownText(s, s.CurrentLine) + "*)");
  s.platform.Play(kAfterTalkSound);
}

void UseCommand(RunnerState& s) {
  // Cleared first, so that a missing "PROG=" or a failed open leaves no used file active.
  s.UsedFileActive = 0;
  s.UsedFileEncoded = 0;
  const std::size_t prog = s.CurrentLine.find("PROG=");
  if (prog == std::string::npos) {
    s.platform.PrintLine("USE COMMAND IN ERROR");
    s.platform.PrintLine(s.CurrentLine);
    s.platform.InputLine();
    return;
  }
  std::string name = s.CurrentLine.substr(prog + 5);
  if (name.find('.') == std::string::npos) name += ".ZEL";
  s.used_file.reset();
  try {
    s.used_file = s.platform.OpenText(name);
  } catch (const RunFailure&) {
    s.platform.PrintLine("USE FILE " + name + " NOT FOUND");
    return;
  }
  s.UsedFileActive = 1;
  if (s.used_file->at_end()) return;
  const std::string first = s.used_file->ReadLine();
  if (!first.empty() && static_cast<unsigned char>(first[0]) == kEncodedHeaderMark) {
    s.UsedFileEncoded = 1;
    s.LineKey = LineKeyFromHeader(first);
    return;
  }
  // In a plain file the line just read is already script, so reading starts over; an encoded file
  // stays positioned after its header.
  s.used_file->Rewind();
}

// Must run before FunctionKeyCheck, which empties keys that begin with character 0. The first row
// with a matching code wins.
void TranslateAltKey(RunnerState& s) {
  if (s.LastKey.size() != 2) return;
  const int code = static_cast<unsigned char>(s.LastKey[1]);
  for (int row = 1; row <= kAltKeyRows; ++row) {
    if (s.AltKeyTable[row].AltKeyCode == code) {
      s.LastKey = std::string(1, static_cast<char>(s.AltKeyTable[row].AltKeyChar));
      return;
    }
  }
}

}  // namespace zel
