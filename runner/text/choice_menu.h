// "@CASE": a menu of the lines up to "@END" that waits for one of its keys and jumps to
// the label that belongs to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct RunnerState;

// On a choice (or Esc with an Esc label) leaves "@GOBACK:" and the label in
// `CurrentLine`, "@GOB" in `CommandWord` and `StatusFlag` 0 for the dispatcher to run;
// on failure `StatusFlag` is 1. Esc without an Esc label ends the program.
void ChoiceMenu(RunnerState& s);

struct Choices {
  std::string ChoiceKeys;                // upper-cased
  std::vector<std::string> ChoiceLabels;  // ChoiceLabels[i] belongs to ChoiceKeys[i]
};

// The menu's parameter: keys before the first colon, labels after it separated by
// commas; nothing without a colon.
std::optional<Choices> ChoicesOf(std::string_view parameter);

}  // namespace zel
