// The key script that types for the student in the headless frontend: plain characters
// (UTF-8, typed as their code page 437 code), named keys in braces, {AHEAD}, {WAIT S},
// {CHR N}, {CLICK} and {RCLICK}. A line break is the Enter key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct ScriptEvent {
  enum class Kind {
    Key,         // delivered to the next read that waits for the student
    AheadKey,    // put into the keyboard buffer at once
    Pause,       // virtual seconds that pass before the next key arrives
    LeftClick,
    RightClick,
  };
  Kind kind;
  std::string key;      // Key, AheadKey: the PC key code
  double seconds = 0;   // Pause

  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct KeyScriptParse {
  std::vector<ScriptEvent> events;
  std::string error;  // empty when the script is well formed
};

KeyScriptParse ParseKeyScript(std::string_view script);

}  // namespace pc
