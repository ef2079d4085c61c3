// The keyboard buffer and the PC's key codes. A key is text: one character for an
// ordinary key, or character 0 followed by the scan code for an extended key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

namespace keys {
inline constexpr char kEnter = 13;
inline constexpr char kEsc = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
// Scan codes of the extended keys.
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace keys

std::string ExtendedKey(std::uint8_t scan_code);
std::string OrdinaryKey(std::uint8_t code);

// One key of the PC's main block and the extended code it reports with ALT held.
struct AltKey {
  char name;  // the key's label, letters in upper case
  std::uint8_t code;
};
// The main block row by row, from the key left of "1" to "/".
inline constexpr std::size_t kMainBlockAltKeyCount = 47;
std::span<const AltKey> MainBlockAltKeys();
// The extended code of ALT with a main-block key (letters in either case).
std::optional<std::uint8_t> AltScanCode(char key);

class Keyboard {
 public:
  void Push(std::string key) { keys_.push_back(std::move(key)); }
  // The next key, taken out of the buffer.
  std::optional<std::string> Pop();
  bool empty() const { return keys_.empty(); }
  // Whether the key waits in the buffer, not yet taken.
  bool Holds(std::string_view key) const;
  void Clear() { keys_.clear(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace pc
