#include "runner/text/info_fields.h"

#include <optional>
#include <string>
#include <string_view>

#include "runner/core/numbers.h"
#include "runner/core/script_text.h"
#include "runner/platform/platform.h"
#include "runner/script/leave_requests.h"
#include "runner/state/runner_state.h"
#include "runner/text/function_keys.h"
#include "runner/text/text_output.h"

namespace zel {
namespace {

constexpr int kFirstInfoSlot = 1;  // the information fields ".INF" fills
constexpr int kLastInfoSlot = 10;

// How a line typed into an information field ended.
enum class FieldEntry { Entered, Left };

// Reads the line of an information field: typed characters are echoed, Backspace
// deletes, Enter ends the line. Esc (while Esc is on) and a function key with a
// definition leave the field unfilled, with the request left pending for the loop.
FieldEntry ReadFieldLine(RunnerState& s, std::string& typed) {
  std::optional<std::string> line =
      s.platform.EditLine(wait_name::kLine, [&s](std::string key) -> std::optional<std::string> {
        s.LastKey = std::move(key);
        FunctionKeyCheck(s);
        if (s.EscPending == 1 || s.FunctionKeyPending > 0) return std::nullopt;
        return s.LastKey;
      });
  if (!line) return FieldEntry::Left;
  typed = std::move(*line);
  return FieldEntry::Entered;
}

}  // namespace

void InfCommand(RunnerState& s) {
  std::string& line = s.CurrentLine;
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return;
  const std::size_t literal = line.find("(*");
  const std::string_view number_text =
      literal == std::string::npos || literal > blank
          ? std::string_view(line).substr(blank + 1,
                                          literal == std::string::npos ? std::string_view::npos
                                                                       : literal - blank - 1)
          : std::string_view();
  const double number = NumericValue(number_text);
  // A number far outside the slots is no slot either, however large it is.
  if (!(number > kFirstInfoSlot - 1 && number < kLastInfoSlot + 1)) return;
  const int n = RoundedInteger(number);
  if (n < kFirstInfoSlot || n > kLastInfoSlot) return;

  if (const std::size_t value = line.find("=:"); value != std::string::npos) {
    s.InfoField[n] = line.substr(value + 2);
    s.InfoFieldSet[n] = 1;
    s.InfoFieldTyped[n] = 0;
    return;
  }
  if (s.InfoFieldSet[n] == 1 && Contains(line, "CONDITIONAL")) return;
  TakeLiteralParameter(line);
  if (line.empty()) return;
  s.platform.Print(ShownText(s, line));
  std::string typed;
  if (ReadFieldLine(s, typed) == FieldEntry::Left) {
    if (s.FunctionKeyPending > 0) FunctionKeyAction(s);
    s.LessonFileName.clear();
    s.platform.ClearScreen();
    s.InfoFieldSet[n] = 0;
    // With a "GO:" label in force this only sets up the jump, which the loop makes at
    // the top of its next pass on the request still pending.
    LeaveLesson(s);
    return;
  }
  s.InfoField[n] = typed;
  s.InfoFieldSet[n] = 1;
  s.InfoFieldTyped[n] = 1;
}

}  // namespace zel
