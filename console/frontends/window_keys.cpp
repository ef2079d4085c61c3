#include "console/frontends/window_keys.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <array>
#include <utility>

#include "console/cp437.h"
#include "console/keyboard.h"

namespace pc {
namespace {

// The PC reports Shift+Tab as an extended key with this code.
constexpr std::uint8_t kBackTab = 15;

// The key labels of the PC's main block by their place on the keyboard, so that ALT
// gives the same code whatever the layout prints on the key.
constexpr std::array<std::pair<SDL_Scancode, char>, 47> kMainBlockPlaces = {{
    {SDL_SCANCODE_GRAVE, '`'},      {SDL_SCANCODE_1, '1'},          {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},          {SDL_SCANCODE_4, '4'},          {SDL_SCANCODE_5, '5'},
    {SDL_SCANCODE_6, '6'},          {SDL_SCANCODE_7, '7'},          {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},          {SDL_SCANCODE_0, '0'},          {SDL_SCANCODE_MINUS, '-'},
    {SDL_SCANCODE_EQUALS, '='},     {SDL_SCANCODE_Q, 'Q'},          {SDL_SCANCODE_W, 'W'},
    {SDL_SCANCODE_E, 'E'},          {SDL_SCANCODE_R, 'R'},          {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_Y, 'Y'},          {SDL_SCANCODE_U, 'U'},          {SDL_SCANCODE_I, 'I'},
    {SDL_SCANCODE_O, 'O'},          {SDL_SCANCODE_P, 'P'},          {SDL_SCANCODE_LEFTBRACKET, '['},
    {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_A, 'A'},
    {SDL_SCANCODE_S, 'S'},          {SDL_SCANCODE_D, 'D'},          {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'},          {SDL_SCANCODE_H, 'H'},          {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'},          {SDL_SCANCODE_L, 'L'},          {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_Z, 'Z'},         {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_C, 'C'},          {SDL_SCANCODE_V, 'V'},          {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_N, 'N'},          {SDL_SCANCODE_M, 'M'},          {SDL_SCANCODE_COMMA, ','},
    {SDL_SCANCODE_PERIOD, '.'},     {SDL_SCANCODE_SLASH, '/'},
}};

std::optional<char> MainBlockLabel(int scancode) {
  for (const auto& [place, label] : kMainBlockPlaces) {
    if (place == scancode) return label;
  }
  return std::nullopt;
}

// The keys that mean the same with any modifier: Enter, Esc, Backspace, the function
// keys and the editing and cursor keys.
std::optional<std::string> PlainKey(std::int32_t keycode) {
  switch (keycode) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return OrdinaryKey(keys::kEnter);
    case SDLK_ESCAPE: return OrdinaryKey(keys::kEsc);
    case SDLK_BACKSPACE: return OrdinaryKey(keys::kBackspace);
    case SDLK_UP: return ExtendedKey(keys::kUp);
    case SDLK_DOWN: return ExtendedKey(keys::kDown);
    case SDLK_LEFT: return ExtendedKey(keys::kLeft);
    case SDLK_RIGHT: return ExtendedKey(keys::kRight);
    case SDLK_HOME: return ExtendedKey(keys::kHome);
    case SDLK_END: return ExtendedKey(keys::kEnd);
    case SDLK_PAGEUP: return ExtendedKey(keys::kPgUp);
    case SDLK_PAGEDOWN: return ExtendedKey(keys::kPgDn);
    case SDLK_INSERT: return ExtendedKey(keys::kIns);
    case SDLK_DELETE: return ExtendedKey(keys::kDel);
    default: break;
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10) {
    return ExtendedKey(static_cast<std::uint8_t>(keys::kF1 + (keycode - SDLK_F1)));
  }
  return std::nullopt;
}

// The keypad without NumLock is the PC's second set of editing and cursor keys; with
// NumLock its digits come as text.
std::optional<std::string> KeypadEditingKey(std::int32_t keycode) {
  switch (keycode) {
    case SDLK_KP_8: return ExtendedKey(keys::kUp);
    case SDLK_KP_2: return ExtendedKey(keys::kDown);
    case SDLK_KP_4: return ExtendedKey(keys::kLeft);
    case SDLK_KP_6: return ExtendedKey(keys::kRight);
    case SDLK_KP_7: return ExtendedKey(keys::kHome);
    case SDLK_KP_1: return ExtendedKey(keys::kEnd);
    case SDLK_KP_9: return ExtendedKey(keys::kPgUp);
    case SDLK_KP_3: return ExtendedKey(keys::kPgDn);
    case SDLK_KP_0: return ExtendedKey(keys::kIns);
    case SDLK_KP_PERIOD: return ExtendedKey(keys::kDel);
    default: return std::nullopt;
  }
}

}  // namespace

KeyDown TranslateKeyDown(std::int32_t keycode, int scancode, KeyModifiers modifiers) {
  const bool left_alt = modifiers.has(KeyModifier::LeftAlt);
  const bool any_alt = left_alt || modifiers.has(KeyModifier::RightAlt);
  const bool ctrl = modifiers.has(KeyModifier::Ctrl);
  KeyDown down;

  if (any_alt && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER)) {
    down.command = WindowCommand::ToggleFullscreen;
    return down;
  }
  // F12 is not on the PC's keyboard, so no lesson can ask for it.
  if (keycode == SDLK_F12) {
    down.command = WindowCommand::Screenshot;
    return down;
  }
  if (auto key = PlainKey(keycode)) {
    down.key = std::move(key);
    return down;
  }
  if (keycode == SDLK_TAB) {
    down.key = modifiers.has(KeyModifier::Shift) ? ExtendedKey(kBackTab) : OrdinaryKey(keys::kTab);
    return down;
  }
  if (!modifiers.has(KeyModifier::NumLock)) {
    if (auto key = KeypadEditingKey(keycode)) {
      down.key = std::move(key);
      return down;
    }
  }
  if (left_alt && !ctrl) {
    if (auto label = MainBlockLabel(scancode)) {
      if (auto code = AltScanCode(*label)) {
        down.key = ExtendedKey(*code);
        down.text = TextOfThisPress::Drop;
        return down;
      }
    }
  }
  // Ctrl with a letter of the layout: its control code, 1 to 26. With Alt as well it
  // may be AltGr typing a character, which comes as text.
  if (ctrl && !any_alt && keycode >= SDLK_a && keycode <= SDLK_z) {
    down.key = OrdinaryKey(static_cast<std::uint8_t>(keycode - SDLK_a + 1));
    down.text = TextOfThisPress::Drop;
    return down;
  }
  return down;  // a character key: its text follows as a text input event
}

std::vector<std::string> TranslateTextInput(std::string_view utf8) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::optional<char32_t> code_point = DecodeUtf8(utf8, pos);
    if (!code_point) {
      ++pos;  // not UTF-8: dropped
      continue;
    }
    if (*code_point < 0x20 || *code_point == 0x7F) continue;  // control keys come as key-downs
    if (std::optional<std::uint8_t> code = UnicodeToCp437(*code_point)) out.push_back(OrdinaryKey(*code));
  }
  return out;
}

}  // namespace pc
