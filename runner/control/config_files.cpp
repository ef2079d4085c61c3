#include "runner/control/config_files.h"

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "runner/script/lesson_loader.h"
#include "runner/core/failure.h"
#include "runner/core/numbers.h"
#include "runner/state/runner_state.h"
#include "runner/core/script_text.h"
#include "runner/platform/keys.h"
#include "runner/platform/platform.h"

namespace zel {
namespace {

constexpr std::string_view kAltKeyFile = "ZELKEYS.DAT";
constexpr std::string_view kSettingsFile = "vemoli2.INI";
// The message for a key name the ALT-key table does not hold; the name follows the "=".
constexpr std::string_view kCannotAssignMessage = "Could not assign ALT key =";

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The row of the ALT-key table whose key name is `name`, or 0.
int AltKeyRowNamed(const RunnerState& s, std::string_view name) {
  if (name.size() != 1) return 0;
  for (int row = 1; row <= s.alt_key_row_count; ++row) {
    if (s.AltKeyTable[row].AltKeyName == name[0]) return row;
  }
  return 0;
}

void ApplyAltKeyLine(RunnerState& s, std::string_view line) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  // A line with nothing after its "=" has no character to assign: it is skipped.
  if (equals + 1 >= line.size()) return;
  std::string name = UpcasedAscii(TrimBlanks(line.substr(0, equals)));
  unsigned char assigned = static_cast<unsigned char>(line[equals + 1]);
  if (int row = AltKeyRowNamed(s, name)) {
    s.AltKeyTable[row].AltKeyChar = assigned;
    return;
  }
  Platform& p = s.platform;
  p.PrintLine(std::string(kCannotAssignMessage) + name);
  p.PrintLine(s.PressEnterPrompt);
  p.InputLine();
}

// The settings file's lines are read with the PC's list input: an item starts after
// leading blanks and ends at a comma or at the end of the line; a string item may be
// enclosed in double quotes to hold commas. Any item that is missing or cannot be read
// is a run-time failure, which the caller turns into the defaults.
class ListItems {
 public:
  explicit ListItems(std::string line) : line_(std::move(line)) {}

  std::string NextString() {
    SkipBlanks();
    if (at_end_) throw RunFailure(failure::kInputPastEnd);
    if (pos_ < line_.size() && line_[pos_] == '"') {
      std::size_t close = line_.find('"', pos_ + 1);
      std::string item = line_.substr(pos_ + 1, close == std::string::npos ? std::string::npos
                                                                           : close - pos_ - 1);
      // Whatever stands between the closing quote and the next comma is dropped.
      pos_ = close == std::string::npos ? line_.size() : close + 1;
      EndItem();
      return item;
    }
    std::size_t comma = line_.find(',', pos_);
    std::string item(TrimBlanks(std::string_view(line_).substr(
        pos_, comma == std::string::npos ? std::string::npos : comma - pos_)));
    pos_ = comma == std::string::npos ? line_.size() : comma;
    EndItem();
    return item;
  }

  // A number held in 16 bits, rounded as the PC stores a number in an integer.
  int NextNumber() {
    std::string item = NextString();
    if (!IsNumber(item)) throw RunFailure(failure::kIllegalFunctionCall);
    return RoundedInteger(NumericValue(item));
  }

 private:
  void SkipBlanks() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  // Steps over the comma that ends an item; without one the line's items are used up.
  void EndItem() {
    std::size_t comma = line_.find(',', pos_);
    if (comma == std::string::npos) {
      pos_ = line_.size();
      at_end_ = true;
    } else {
      pos_ = comma + 1;
    }
  }
  // A decimal number as the PC writes one: an optional sign, digits with an optional
  // decimal point (at least one digit), an optional exponent "E" or "D" with its digits.
  static bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      int exponent_digits = 0;
      while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
      if (exponent_digits == 0) return false;
    }
    return i == text.size();
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string line_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
};

struct Settings {
  std::string path_prefix;
  int chooser_foreground = 7;
  int chooser_background = 0;
  bool confine = false;
};

// The five lines of the settings file; throws RunFailure when one is missing or holds
// too few items or an unreadable number.
Settings ReadSettings(LineReader& file) {
  Settings settings;
  settings.path_prefix = ListItems(file.ReadLine()).NextString();
  ListItems(file.ReadLine()).NextNumber();  // not used
  file.ReadLine();                          // any text, not used
  ListItems colors(file.ReadLine());
  settings.chooser_foreground = colors.NextNumber();
  settings.chooser_background = colors.NextNumber();
  ListItems unused(file.ReadLine());
  unused.NextNumber();
  unused.NextNumber();
  // A sixth line, which the PC never read: the word CONFINE keeps lessons in their
  // folder, as --confine does.
  if (!file.at_end()) settings.confine = UpcasedAscii(TrimTrailingBlanks(file.ReadLine())) == "CONFINE";
  return settings;
}

}  // namespace

// The ALT-key table has one row for each key of the main block.
static_assert(kAltKeyRows == keys::kMainBlockAltKeyCount);

void LoadAltKeyTable(RunnerState& s) {
  int row = 0;
  for (const keys::AltKey& key : keys::MainBlockAltKeys()) {
    s.AltKeyTable[++row] = AltKeyRow{key.name, key.code, 0};
  }
  s.alt_key_row_count = row;
}

void ApplyAltKeyFile(RunnerState& s) {
  if (!s.platform.FileExists(kAltKeyFile)) return;
  std::unique_ptr<LineReader> file = s.platform.OpenText(kAltKeyFile);
  while (!file->at_end()) ApplyAltKeyLine(s, file->ReadLine());
}

void ReadSettingsFile(RunnerState& s) {
  Settings settings;
  try {
    if (s.platform.FileExists(kSettingsFile)) {
      settings = ReadSettings(*s.platform.OpenText(kSettingsFile));
    }
  } catch (const RunFailure&) {
    // A malformed file: every setting keeps its default, values already read included.
  }
  s.PathPrefix = settings.path_prefix;
  s.chooser_foreground = settings.chooser_foreground;
  s.chooser_background = settings.chooser_background;
  if (settings.confine) s.ConfineFiles = 1;
}

void ApplyCodePageSetting(RunnerState& s) {
  if (s.code_page_from_command_line) return;
  constexpr int kSettingsLines = 5;
  constexpr std::string_view kCodePageKey = "CODEPAGE";
  try {
    if (!s.platform.FileExists(kSettingsFile)) return;
    std::unique_ptr<LineReader> file = s.platform.OpenText(kSettingsFile);
    for (int line_number = 1; !file->at_end(); ++line_number) {
      std::string line = file->ReadLine();
      if (line_number <= kSettingsLines) continue;
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos || UpcasedAscii(TrimBlanks(std::string_view(line).substr(0, equals))) != kCodePageKey) {
        continue;
      }
      const std::string value(TrimBlanks(std::string_view(line).substr(equals + 1)));
      int code_page = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), code_page);
      if (ec != std::errc() || end != value.data() + value.size() || !Platform::SelectCodePage(code_page)) {
        // Not on the lesson's screen: the lesson has not begun, and it shows as it would.
        std::cerr << "zel: " << kSettingsFile << ": unknown code page \"" << value
                  << "\"; the lesson's text is taken as code page " << Platform::CodePage() << "\n";
      }
      return;
    }
  } catch (const RunFailure&) {
    // An unreadable settings file: the code page stays 437, as the other settings keep
    // their defaults.
  }
}

}  // namespace zel
