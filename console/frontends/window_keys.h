// Turns the window's keyboard events into PC keys. Characters come through the window
// library's text input, as UTF-8, and become their code page 437 codes (an accented
// letter arrives as the PC's letter where the code page has it). The key-down events
// give the keys that are not characters: Enter, Esc, Backspace, Tab, the extended keys
// with their scan codes, ALT with a main-block key as the ALT-key table says, Ctrl with
// a letter as its control code; and the window's own keys, F12 for a screenshot and
// Alt+Enter for fullscreen. Pure: takes the library's key and scan codes as numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The modifier keys held with a key, as bits.
enum class KeyModifier : unsigned {
  Shift = 1u << 0,
  Ctrl = 1u << 1,
  LeftAlt = 1u << 2,
  // On many keyboard layouts the right Alt key is AltGr, which types characters; it
  // only counts as ALT for Alt+Enter.
  RightAlt = 1u << 3,
  NumLock = 1u << 4,
};

class KeyModifiers {
 public:
  KeyModifiers() = default;
  KeyModifiers(KeyModifier m) : bits_(static_cast<unsigned>(m)) {}  // NOLINT: a set of one
  KeyModifiers operator|(KeyModifier m) const {
    KeyModifiers out = *this;
    out.bits_ |= static_cast<unsigned>(m);
    return out;
  }
  bool has(KeyModifier m) const { return (bits_ & static_cast<unsigned>(m)) != 0; }

 private:
  unsigned bits_ = 0;
};

inline KeyModifiers operator|(KeyModifier a, KeyModifier b) { return KeyModifiers(a) | b; }

enum class WindowCommand { None, Screenshot, ToggleFullscreen };

// Whether the text input event that the same key press may bring is to be dropped,
// because the key-down event already gave the key (ALT and Ctrl combinations).
enum class TextOfThisPress { Keep, Drop };

struct KeyDown {
  std::optional<std::string> key;  // the PC key, as the keyboard buffer holds it
  WindowCommand command = WindowCommand::None;
  TextOfThisPress text = TextOfThisPress::Keep;
};

// A key-down event: the library's key code (which follows the keyboard layout), its
// scan code (the key's place on the keyboard, which the ALT-key table goes by, as the
// PC's does) and the modifiers held.
KeyDown TranslateKeyDown(std::int32_t keycode, int scancode, KeyModifiers modifiers);

// A text input event: each character that code page 437 has, as an ordinary key; the
// others are dropped.
std::vector<std::string> TranslateTextInput(std::string_view utf8);

}  // namespace pc
