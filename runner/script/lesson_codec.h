// Encoded lesson lines: run-length compression and a character shift by a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

// The first character of an encoded file's header line.
inline constexpr unsigned char kEncodedHeaderMark = 254;
// The number in an encoded file's header is the key plus this offset.
inline constexpr int kEncodedKeyOffset = 1000;
// Keys that keep every decoded character code within 0 to 255.
inline constexpr int kMaxLineKey = 252;

// Expands the runs of a raw line, then shifts each code above 32 back by the key.
std::string DecodeLine(std::string_view raw, int key);

// The encoded form of a plain line (0 <= key <= 252), so that DecodeLine gives the line
// back; nothing when the line holds a character the key cannot shift.
std::optional<std::string> EncodeLine(std::string_view plain, int key);

// The header line of an encoded file with the given key.
std::string EncodedHeaderLine(int key);

}  // namespace zel
