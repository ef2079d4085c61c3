/*
 * Turns script text into a list of events in one pass from left to right. Text outside braces
 * becomes ordinary keys; a braced name is tried as a command first and then looked up in a table
 * of named keys. A flag set by {AHEAD} carries over to the next key. The first error ends the
 * pass, and the caller gets its message and no events.
 */
#include "console/key_script.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "console/cp437.h"
#include "console/keyboard.h"

namespace pc {
namespace {

struct NamedKey {
  // A view, so the characters must outlive the table: they come from literals or from the static
  // fkeys array.
  std::string_view name;
  std::string key;
};

const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> table = [] {
    std::vector<NamedKey> t = {
        {"ENTER", OrdinaryKey(keys::kEnter)}, {"ESC", OrdinaryKey(keys::kEsc)},
        {"BS", OrdinaryKey(keys::kBackspace)}, {"TAB", OrdinaryKey(keys::kTab)},
        {"UP", ExtendedKey(keys::kUp)},       {"DOWN", ExtendedKey(keys::kDown)},
        {"LEFT", ExtendedKey(keys::kLeft)},   {"RIGHT", ExtendedKey(keys::kRight)},
        {"PGUP", ExtendedKey(keys::kPgUp)},   {"PGDN", ExtendedKey(keys::kPgDn)},
        {"HOME", ExtendedKey(keys::kHome)},   {"END", ExtendedKey(keys::kEnd)},
        {"INS", ExtendedKey(keys::kIns)},     {"DEL", ExtendedKey(keys::kDel)},
    };
    // Static because the table keeps views of these strings; a local array would leave them
    // dangling after the lambda returns.
    static const std::array<std::string, 10> fkeys = {"F1", "F2", "F3", "F4", "F5",
                                                      "F6", "F7", "F8", "F9", "F10"};
    for (int i = 0; i < 10; ++i) {
      // Relies on consecutive scan codes: i = 0 gives F1 as 59, i = 9 gives F10 as 68.
      t.push_back({fkeys[i], ExtendedKey(static_cast<std::uint8_t>(keys::kF1 + i))});
    }
    return t;
  }();
  return table;
}

bool ParseNumber(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // strtod needs a terminating zero, which a view into the script doesn't promise.
  std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  // The whole text must be used up, so "5x" is refused although strtod reads 5 from it.
  return end == copy.c_str() + copy.size();
}

}  // namespace

KeyScriptParse ParseKeyScript(std::string_view script) {
  KeyScriptParse result;
  bool ahead = false;
  auto add_key = [&](std::string key) {
    result.events.push_back(
        {ahead ? ScriptEvent::Kind::AheadKey : ScriptEvent::Kind::Key, std::move(key)});
    // {AHEAD} covers a single key; the one after it is an ordinary Key event again.
    ahead = false;
  };
  auto fail = [&](std::string message) {
    // Drops the events gathered so far, so a faulty script never yields a half-filled list.
    result.events.clear();
    result.error = std::move(message);
    return result;
  };

  std::size_t pos = 0;
  while (pos < script.size()) {
    char c = script[pos];
    // Skips the CR of a CR LF pair, leaving the LF to add one Enter. A lone CR counts as a line
    // break itself.
    if (c == '\r' && pos + 1 < script.size() && script[pos + 1] == '\n') {
      ++pos;
      continue;
    }
    if (c == '\n' || c == '\r') {
      add_key(OrdinaryKey(keys::kEnter));
      ++pos;
      continue;
    }
    if (c == '{') {
      // "{{" types one brace. This must be tested before the search for "}", which would take the
      // second brace as part of a name.
      if (pos + 1 < script.size() && script[pos + 1] == '{') {
        add_key("{");
        pos += 2;
        continue;
      }
      std::size_t close = script.find('}', pos);
      if (close == std::string_view::npos) return fail("unclosed \"{\" in the key script");
      std::string name(script.substr(pos + 1, close - pos - 1));
      // Names match in either case, and error messages quote them in upper case.
      for (char& ch : name) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
      // Moves past the "}" now, so each branch below can simply continue.
      pos = close + 1;
      if (name == "AHEAD") {
        ahead = true;
        continue;
      }
      if (name == "CLICK" || name == "RCLICK") {
        if (ahead) return fail("{AHEAD} must come before a key, not a click");
        result.events.push_back({name == "CLICK" ? ScriptEvent::Kind::LeftClick
                                                 : ScriptEvent::Kind::RightClick,
                                 {}});
        continue;
      }
      if (name.starts_with("WAIT ")) {
        double seconds;
        if (!ParseNumber(std::string_view(name).substr(5), seconds) || seconds < 0) {
          return fail("bad {" + name + "}: WAIT takes a number of seconds");
        }
        if (ahead) return fail("{AHEAD} must come before a key, not a wait");
        result.events.push_back({ScriptEvent::Kind::Pause, {}, seconds});
        continue;
      }
      if (name.starts_with("CHR ")) {
        double code;
        if (!ParseNumber(std::string_view(name).substr(4), code) || code < 0 || code > 255 ||
            code != static_cast<int>(code)) {
          return fail("bad {" + name + "}: CHR takes a code from 0 to 255");
        }
        add_key(OrdinaryKey(static_cast<std::uint8_t>(code)));
        continue;
      }
      if (name.starts_with("ALT+") && name.size() == 5) {
        auto code = AltScanCode(name[4]);
        if (!code) return fail("bad {" + name + "}: not a key of the main block");
        add_key(ExtendedKey(*code));
        continue;
      }
      bool found = false;
      for (const auto& named : NamedKeys()) {
        if (named.name == name) {
          add_key(named.key);
          found = true;
          break;
        }
      }
      if (!found) return fail("unknown key {" + name + "} in the key script");
      continue;
    }
    // DecodeUtf8 moves pos, so the start is kept to quote the character's bytes in the error.
    std::size_t before = pos;
    if (auto cp = DecodeUtf8(script, pos)) {
      auto code = UnicodeToCp437(*cp);
      if (!code) {
        return fail("the character \"" + std::string(script.substr(before, pos - before)) +
                    "\" has no code in the PC character set");
      }
      add_key(OrdinaryKey(*code));
    } else {
      return fail("the key script is not valid UTF-8");
    }
  }
  if (ahead) return fail("{AHEAD} at the end of the key script has no key to put ahead");
  return result;
}

}  // namespace pc
