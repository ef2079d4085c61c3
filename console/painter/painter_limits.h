// A limit that more than one of the painter's jobs checks.
#pragma once

#include <cstdint>

namespace pc {

// The largest number a figure's command takes: a 16-bit word.
constexpr std::int64_t kMacroNumberLimit = 32767;

}  // namespace pc
