// The keys the runner reads, as the keyboard reports them: ordinary keys as their
// character, extended keys as a 0 and the key's code.
#pragma once

#include <cstdint>
#include <string>

#include "console/keyboard.h"

namespace zel::keys {

inline const std::string kEsc = pc::OrdinaryKey(pc::keys::kEsc);
inline const std::string kEnter = pc::OrdinaryKey(pc::keys::kEnter);
inline const std::string kBackspace = pc::OrdinaryKey(pc::keys::kBackspace);

// The codes of the extended keys the file viewer pages with.
inline constexpr std::uint8_t kUp = pc::keys::kUp;
inline constexpr std::uint8_t kDown = pc::keys::kDown;
inline constexpr std::uint8_t kPgUp = pc::keys::kPgUp;
inline constexpr std::uint8_t kPgDn = pc::keys::kPgDn;

// The keys of the PC's main block and the extended codes they report with ALT held.
using pc::AltKey;
using pc::kMainBlockAltKeyCount;
using pc::MainBlockAltKeys;

}  // namespace zel::keys
