/*
 * Checks how script lines are packed and shifted. A stored run is code 251, a count code of 32
 * plus the length, and the repeated character. Decoding expands the runs first and then moves
 * codes above 32 by the key, so encoding has to shift first and pack afterwards. The helpers at
 * the top let the expectations be written as code numbers. Fixed examples of decoding come first,
 * then round trips through both directions, and last the header line that carries the key.
 */
#include "runner/script/lesson_codec.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace zel {
namespace {

// The cast through unsigned char gives codes above 127 the same byte whether or not char is
// signed. A number outside 0 to 255 would be reduced modulo 256 without notice.
std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(static_cast<unsigned char>(c));
  return s;
}

// Gives 0 to 255 even where char is signed, so the result compares with the numbers passed to
// Codes. An empty string makes at() throw.
int CodeOf(const std::string& s) { return static_cast<unsigned char>(s.at(0)); }

struct DecodeCase {
  const char* what;
  std::string raw;
  int key;
  std::string decoded;
};

// With key 77 a code from 110 up just drops by 77, so 110 becomes 33. A lower one also gains 219,
// so 109 becomes 109 - 77 + 219 = 251.
TEST(DecodeLine, ExpandsRunsThenShifts) {
  const DecodeCase cases[] = {
      {"a run of five", Codes({251, 37, 45}), 0, "-----"},
      {"a run inside text", "a" + Codes({251, 37, 45}) + "b", 0, "a-----b"},
      {"two runs back to back", Codes({251, 34, 'x', 251, 35, 'y'}), 0, "xxyyy"},
      {"the run is shifted after expansion", Codes({251, 37, 'x'}), 1, "wwwww"},
      {"a run of blanks is not shifted", Codes({251, 35, ' '}), 77, "   "},
      {"key 0 leaves a plain line alone", "Hello, World! ~{}", 0, "Hello, World! ~{}"},
      {"a shift without wrap", Codes({110, 200, 255}), 77, Codes({33, 123, 178})},
      {"a code below key + 33 wraps by 219", Codes({40, 109}), 77, Codes({182, 251})},
      {"the largest key reaches code 0", Codes({33, 255}), 252, Codes({0, 222})},
      // Malformed input: each case gives a defined line instead of reading past the end.
      {"a run mark at the end is copied", Codes({'a', 251}), 0, Codes({'a', 251})},
      {"a run mark with only its count is copied", Codes({'a', 251, 40}), 0, Codes({'a', 251, 40})},
      {"a copied run mark is shifted like any code", Codes({251}), 77, Codes({174})},
      {"a count of 0 repeats nothing", Codes({'a', 251, 32, 'x', 'b'}), 0, "ab"},
      {"a count below 0 repeats nothing", Codes({251, 5, 'x', 'b'}), 0, "b"},
      {"the count may itself be code 251", Codes({251, 251, 'z'}), 0, std::string(219, 'z')},
      // Keys outside 0 to 252 shift some codes outside 0 to 255; they wrap modulo 256.
      {"a negative key wraps above 255", Codes({250, 100}), -10, Codes({4, 110})},
      {"a key above 252 wraps below 0", Codes({100}), 1000, Codes({87})},
      {"a large negative key", Codes({100}), -1000, Codes({76})},
      {"the empty line", "", 77, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeLine(c.raw, c.key), c.decoded) << c.what;
  }
}

TEST(DecodeLine, BlanksAndControlCodesNeverChange) {
  std::string low;
  for (int code = 0; code <= 32; ++code) low += static_cast<char>(code);
  for (int key : {0, 1, 77, 219, 220, 252, -5, 300, INT_MIN, INT_MAX}) {
    EXPECT_EQ(DecodeLine(low, key), low) << "key " << key;
  }
}

// INT_MIN is a multiple of 256, so it moves nothing. With INT_MAX the codes here also gain 219,
// and 33 - INT_MAX + 219 is 253 modulo 256.
TEST(DecodeLine, ExtremeKeysWrapWithoutOverflow) {
  EXPECT_EQ(DecodeLine(Codes({33, 100, 255}), INT_MIN), Codes({33, 100, 255}));
  EXPECT_EQ(DecodeLine(Codes({33, 100, 255}), INT_MAX), Codes({253, 64, 219}));
}

TEST(EncodeLine, EncodesExactlyTheCodesTheKeyCanDecodeTo) {
  for (int key = 0; key <= kMaxLineKey; ++key) {
    std::set<int> reachable;
    // A lone 251 has no count after it and is copied, so each raw code gives exactly one result.
    // Different raw codes can share a result: with key 1 both 33 and 252 give 251.
    for (int raw = 0; raw <= 255; ++raw) reachable.insert(CodeOf(DecodeLine(Codes({raw}), key)));
    for (int code = 0; code <= 255; ++code) {
      const std::string plain = Codes({code});
      const auto encoded = EncodeLine(plain, key);
      ASSERT_EQ(encoded.has_value(), reachable.count(code) == 1)
          << "key " << key << " code " << code;
      if (encoded) {
        ASSERT_EQ(DecodeLine(*encoded, key), plain) << "key " << key << " code " << code;
      }
    }
  }
}

TEST(EncodeLine, RoundTripsPrintableLinesWithRuns) {
  std::string printable;
  for (int code = 32; code <= 126; ++code) printable += static_cast<char>(code);
  for (int key : {0, 1, 3, 4, 77, 150, 218, 219, 220}) {
    // A run of each length up to 5, a run too long for one mark, and runs of the
    // characters that shift to the run mark or stand for one.
    std::string line = printable;
    for (int length = 1; length <= 5; ++length) line += std::string(length, 'q') + "|";
    line += std::string(500, '=') + "x" + std::string(226, ' ');
    // The character that encodes to 251 under this key, such as 174 for key 77. Keys 218 and 219
    // lie on either side of the wrap and give 33 and 251.
    const int to_mark = 251 - key >= 33 ? 251 - key : 251 - key + 219;
    line += Codes({to_mark, to_mark, 'a', to_mark, 251, 251, 251, 251, 'b'});
    const auto encoded = EncodeLine(line, key);
    ASSERT_TRUE(encoded.has_value()) << "key " << key;
    EXPECT_EQ(DecodeLine(*encoded, key), line) << "key " << key;
    EXPECT_LT(encoded->size(), line.size() / 2) << "runs are compressed, key " << key;
  }
}

TEST(EncodeLine, CompressesOnlyRunsOfFourOrMore) {
  EXPECT_EQ(EncodeLine("aaab", 0), "aaab");
  EXPECT_EQ(EncodeLine("aaaab", 0), Codes({251, 36, 'a', 'b'}));
  // A count code ends at 255, so one mark holds at most 255 - 32 = 223 characters. Of 226, the
  // three left over are too few for a second mark and stay as they are.
  EXPECT_EQ(EncodeLine(std::string(223, '-'), 0), Codes({251, 255, '-'}));
  EXPECT_EQ(EncodeLine(std::string(226, '-'), 0), Codes({251, 255, '-', '-', '-', '-'}));
  // A character that is the run mark once shifted goes out as a run of one.
  EXPECT_EQ(EncodeLine(Codes({'a', 251, 'b'}), 0), Codes({'a', 251, 33, 251, 'b'}));
  EXPECT_EQ(EncodeLine(Codes({174}), 77), Codes({251, 33, 251}));
}

TEST(EncodeLine, RefusesKeysOutsideTheRangeAndUnreachableCodes) {
  EXPECT_FALSE(EncodeLine("abc", -1).has_value());
  EXPECT_FALSE(EncodeLine("abc", kMaxLineKey + 1).has_value());
  EXPECT_FALSE(EncodeLine(Codes({'a', 255}), 1).has_value());  // only key 0 reaches 255
  EXPECT_FALSE(EncodeLine(Codes({223}), 252).has_value());     // key 252 reaches 0 to 222
  EXPECT_EQ(EncodeLine("", 252), "");
}

TEST(EncodedHeaderLine, HoldsTheMarkAndTheKeyPlusTheOffsetFromColumnTen) {
  const std::string header = EncodedHeaderLine(77);
  EXPECT_EQ(CodeOf(header), kEncodedHeaderMark);
  EXPECT_EQ(header.substr(1, 8), "VEMOLI  ");
  // Column 10 is index 9, and 1000 + 77 gives the digits.
  EXPECT_EQ(header.substr(9), "1077");
  EXPECT_EQ(EncodedHeaderLine(0).substr(9), "1000");
  EXPECT_EQ(EncodedHeaderLine(252).substr(9), "1252");
}

}  // namespace
}  // namespace zel
