#include "runner/questions/sound_code.h"

#include <array>

namespace zel {
namespace {

// The letter codes A to Z of the sound code: vowels and H, W, Y are 0 and not coded;
// BFPV 1, CGJKQSXZ 2, DT 3, L 4, MN 5, R 6.
constexpr std::array<int, 26> kSoundexCodes = {
    0, 1, 2, 3, 0, 1, 2, 0, 0, 2, 2, 4, 5,  // A to M
    5, 0, 1, 2, 6, 2, 3, 0, 1, 0, 2, 0, 2,  // N to Z
};

// The longest code; longer ones are cut.
constexpr std::size_t kMaxCodeLength = 4;

}  // namespace

std::string SoundCode(std::string_view word) {
  if (word.size() < 2) return std::string(word);
  std::string digits;
  for (char c : word.substr(1)) {
    if (c < 'A' || c > 'Z') continue;
    const int code = kSoundexCodes[static_cast<std::size_t>(c - 'A')];
    if (code != 0) digits += static_cast<char>('0' + code);
  }
  // Equal digits are collapsed even when skipped characters stood between them.
  std::string code(1, word[0]);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i == 0 || digits[i] != digits[i - 1]) code += digits[i];
  }
  if (code.size() > kMaxCodeLength) code.resize(kMaxCodeLength);
  return code;
}

}  // namespace zel
