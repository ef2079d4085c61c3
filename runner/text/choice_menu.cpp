#include "runner/text/choice_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runner/core/run_end.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"
#include "runner/text/box_drawing.h"

namespace zel {
namespace {

// The message for a menu without a colon between keys and labels, without keys, with
// too many lines or labels, or without its "@END" line.
constexpr std::string_view kChoiceMenuError = "ERROR IN @CASE";
// The prompt below the menu.
constexpr std::string_view kChoicePrompt = "Enter Choice:";
// The short low click played for a key that is not a choice.
constexpr std::string_view kNotAChoiceClick = "o1c64";
// The labels table of a menu has room for 20 labels.
constexpr std::size_t kMaxChoiceLabels = 20;
// A menu is boxed only when it is wider than this (its longest line plus one).
constexpr int kMinBoxedMenuWidth = 2;

enum class Prompt { Shown, Suppressed };
enum class MenuBox { Shown, Suppressed };

}  // namespace

std::optional<Choices> ChoicesOf(std::string_view parameter) {
  const std::size_t colon = parameter.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  Choices choices{UpcasedAscii(parameter.substr(0, colon)), {}};
  std::string_view rest = parameter.substr(colon + 1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    choices.ChoiceLabels.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return choices;
}

namespace {

void ChoiceMenuFailed(RunnerState& s) {
  s.StatusFlag = kStatusFailed;
  s.platform.PrintLine(kChoiceMenuError);
  s.NoteScriptError(std::string(kChoiceMenuError));
  s.platform.Play(kErrorReadingPause);
}

void JumpTo(RunnerState& s, const std::string& label) {
  s.CurrentLine = "@GOBACK:" + label;
  s.CommandWord = "@GOB";
}

// Waits for a key that is a choice (or for Esc while Esc may leave) and acts on it.
void AwaitChoice(RunnerState& s, const Choices& choices) {
  s.platform.SetCursorVisible(true);
  KeyWait wait(s.platform, wait_name::kMenu);
  for (;;) {
    const std::string key = UpcasedAscii(wait.Next());
    if (key == keys::kEsc && s.EscEnabled == 1) {
      if (!s.EscLabel.empty()) return JumpTo(s, s.EscLabel);
      throw ProgramEnd{.text_mode_first = false};
    }
    // Only a key that has a label in this menu is a choice; extended keys never are.
    const std::size_t at = key.size() == 1 ? choices.ChoiceKeys.find(key) : std::string::npos;
    if (at == std::string::npos || at >= choices.ChoiceLabels.size()) {
      s.platform.Play(kNotAChoiceClick);
      continue;
    }
    s.platform.Print(key);
    return JumpTo(s, choices.ChoiceLabels[at]);
  }
}

}  // namespace

void ChoiceMenu(RunnerState& s) {
  s.StatusFlag = kStatusOk;
  const std::string upcased = UpcasedOutsideLiteral(s.CurrentLine);
  // A menu is drawn at the cursor row unless it is centred: a position that a failed box
  // left behind is not carried into it.
  BoxSettings box = BoxKeywordsOf(upcased);
  const Prompt prompt = upcased.find("NOCHOICE") != std::string::npos ? Prompt::Suppressed : Prompt::Shown;
  const MenuBox menu_box = upcased.find("NOBOX") != std::string::npos ? MenuBox::Suppressed : MenuBox::Shown;
  TakeLiteralParameter(s.CurrentLine);
  const std::optional<Choices> choices = ChoicesOf(s.CurrentLine);
  if (!choices) return ChoiceMenuFailed(s);

  const BoxLinesRead read = ReadBoxLines(s, "@END", InlineCodes::Kept);
  if (read.outcome != LinesRead::UpToEndLine) return ChoiceMenuFailed(s);
  // Checked once the lines are read, so that they are not taken for script lines. A
  // menu without keys could not be answered: with Esc off the student could never leave.
  if (choices->ChoiceLabels.size() > kMaxChoiceLabels || choices->ChoiceKeys.empty()) {
    return ChoiceMenuFailed(s);
  }
  box.BoxLineCount = read.line_count;
  box.BoxWidth = std::max(read.longest_cols + 1, kMinBoxedMenuWidth);

  int left_col = 1;
  if (menu_box == MenuBox::Shown && box.BoxWidth > kMinBoxedMenuWidth) {
    // A box too wide for the screen may leave a column off it: the prompt then starts
    // at column 1.
    left_col = std::max(DrawBox(s, box).left_col, 1);
  }
  if (prompt == Prompt::Shown) {
    s.platform.NewLine();
    s.platform.Locate(s.platform.CursorRow(), left_col);
    s.platform.Print(kChoicePrompt);
  }
  AwaitChoice(s, *choices);
}

}  // namespace zel
