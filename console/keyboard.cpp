/*
 * Builds key codes as strings, maps ALT combinations to their codes by a linear search of a
 * constant table, and runs the keyboard buffer as a queue: keys are added at the back and taken
 * from the front.
 */
#include "console/keyboard.h"

#include <algorithm>

#include <array>

namespace pc {
namespace {

// The extended codes the PC keyboard reports for ALT with each key of its main block.
constexpr std::array<AltKey, kMainBlockAltKeyCount> kMainBlock = {{
    {'`', 41},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130},
    {'=', 131}, {'Q', 16},  {'W', 17},  {'E', 18},  {'R', 19},  {'T', 20},
    {'Y', 21},  {'U', 22},  {'I', 23},  {'O', 24},  {'P', 25},  {'[', 26},
    {']', 27},  {'\\', 43}, {'A', 30},  {'S', 31},  {'D', 32},  {'F', 33},
    {'G', 34},  {'H', 35},  {'J', 36},  {'K', 37},  {'L', 38},  {';', 39},
    {'\'', 40}, {'Z', 44},  {'X', 45},  {'C', 46},  {'V', 47},  {'B', 48},
    {'N', 49},  {'M', 50},  {',', 51},  {'.', 52},  {'/', 53},
}};

}  // namespace

std::string ExtendedKey(std::uint8_t scan_code) {
  // The brace list gives a string of two characters, zero included: 72 becomes 0, 72. A plain C
  // string would end at the zero.
  return std::string{'\0', static_cast<char>(scan_code)};
}

std::string OrdinaryKey(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

std::span<const AltKey> MainBlockAltKeys() { return kMainBlock; }

std::optional<std::uint8_t> AltScanCode(char key) {
  // The table holds letters in upper case only, so 'q' becomes 'Q' and finds 16.
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  for (const AltKey& k : kMainBlock) {
    if (k.name == key) return k.code;
  }
  return std::nullopt;
}

std::optional<std::string> Keyboard::Pop() {
  if (keys_.empty()) return std::nullopt;
  // Moved out before pop_front destroys the element.
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool Keyboard::Holds(std::string_view key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

}  // namespace pc
