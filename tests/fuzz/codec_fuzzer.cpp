// The encoded-lesson codec: decoding any line with any key, and encoding then decoding
// a line, which must give the line back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/script/lesson_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes are the key (a signed 16-bit number, as in the header); for the
  // round trip it is folded into the keys an encoder may use.
  const int key = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  const std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)zel::DecodeLine(line, key);
  const int encode_key = (key % (zel::kMaxLineKey + 1) + zel::kMaxLineKey + 1) % (zel::kMaxLineKey + 1);
  if (const auto encoded = zel::EncodeLine(line, encode_key)) {
    if (zel::DecodeLine(*encoded, encode_key) != line) std::abort();
  }
  return 0;
}
