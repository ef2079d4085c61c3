#include "runner/script/lesson_codec.h"

#include <cstdint>

namespace zel {
namespace {

// A character of this code starts a run in an encoded line: it is followed by the
// repeat count (as a character whose code is the count plus 32) and the character
// to repeat.
constexpr unsigned char kRunMark = 251;
constexpr int kRunCountBias = 32;
// The longest run one mark can hold: the count character's code is at most 255.
constexpr int kMaxRunLength = 255 - kRunCountBias;
// Runs shorter than this are cheaper written out (a run takes three characters).
constexpr int kMinRunToCompress = 4;

// Codes up to this one (the blank and the control characters) are never shifted.
constexpr int kLastUnshiftedCode = 32;
// The shift turns around within the codes 33 to 251, which are this many.
constexpr int kShiftWrap = 219;
constexpr int kLastWrappedCode = kLastUnshiftedCode + kShiftWrap;  // 251

// Columns 2 to 9 of the header line: not read back, they name the system that wrote
// the file. The key's number follows from column 10 on.
constexpr std::string_view kHeaderSignature = "VEMOLI  ";
static_assert(kHeaderSignature.size() == 8);

unsigned char ByteOf(char c) { return static_cast<unsigned char>(c); }
char CharOf(int code) { return static_cast<char>(static_cast<unsigned char>(code)); }

// The code a shifted character decodes to. Keys outside 0 to 252 can shift a code
// below 0 or above 255; the result then wraps around modulo 256.
unsigned char Unshift(unsigned char c, int key) {
  if (c <= kLastUnshiftedCode) return c;
  std::int64_t value = std::int64_t{c} - key;
  if (c < std::int64_t{key} + kLastUnshiftedCode + 1) value += kShiftWrap;
  value %= 256;
  if (value < 0) value += 256;
  return static_cast<unsigned char>(value);
}

// The shifted code that decodes to `plain` under `key` (0 to 252), or -1 when there
// is none. Codes 33 to 251 turn around within that range; codes 252 to 255 lie outside
// it and can only be reached by the plain shift, so small keys alone can encode them.
int Shift(unsigned char plain, int key) {
  if (plain <= kLastUnshiftedCode) return plain;
  int shifted = plain + key;
  if (plain <= kLastWrappedCode && shifted > kLastWrappedCode) shifted -= kShiftWrap;
  if (shifted > 255) return -1;
  return Unshift(static_cast<unsigned char>(shifted), key) == plain ? shifted : -1;
}

}  // namespace

std::string DecodeLine(std::string_view raw, int key) {
  std::string expanded;
  expanded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A run mark without both of its characters is copied as it stands.
    if (ByteOf(raw[i]) != kRunMark || i + 2 >= raw.size()) {
      expanded += raw[i];
      continue;
    }
    const int count = ByteOf(raw[i + 1]) - kRunCountBias;  // below 1: the run is empty
    if (count > 0) expanded.append(static_cast<std::size_t>(count), raw[i + 2]);
    i += 2;
  }
  for (char& c : expanded) c = static_cast<char>(Unshift(ByteOf(c), key));
  return expanded;
}

std::optional<std::string> EncodeLine(std::string_view plain, int key) {
  if (key < 0 || key > kMaxLineKey) return std::nullopt;
  std::string shifted;
  shifted.reserve(plain.size());
  for (char c : plain) {
    const int code = Shift(ByteOf(c), key);
    if (code < 0) return std::nullopt;
    shifted += CharOf(code);
  }

  std::string out;
  out.reserve(shifted.size());
  for (std::size_t i = 0; i < shifted.size();) {
    std::size_t end = i + 1;
    while (end < shifted.size() && shifted[end] == shifted[i] &&
           end - i < static_cast<std::size_t>(kMaxRunLength)) {
      ++end;
    }
    const int length = static_cast<int>(end - i);
    // A shifted character that happens to be the run mark is always written as a run,
    // so that the decoder does not take it for one.
    if (length >= kMinRunToCompress || ByteOf(shifted[i]) == kRunMark) {
      out += CharOf(kRunMark);
      out += CharOf(length + kRunCountBias);
      out += shifted[i];
    } else {
      out.append(static_cast<std::size_t>(length), shifted[i]);
    }
    i = end;
  }
  return out;
}

std::string EncodedHeaderLine(int key) {
  std::string line(1, CharOf(kEncodedHeaderMark));
  line += kHeaderSignature;
  line += std::to_string(std::int64_t{key} + kEncodedKeyOffset);
  return line;
}

}  // namespace zel
