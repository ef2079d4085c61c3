// The sound code by which the sounds-like rule compares words.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The code of an upper-cased word: its first character, then the digits of the
// consonants after it with runs of equal digits collapsed, at most 4 characters in all.
// A word shorter than 2 characters is its own code.
std::string SoundCode(std::string_view word);

}  // namespace zel
