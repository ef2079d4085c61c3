/*
 * Converts text between the bytes of a DOS code page and Unicode, with UTF-8 as the outside form.
 * One glyph table, held for the whole process, answers the way to Unicode, and a sorted table
 * built from it answers the way back by binary search. Selecting a code page replaces both, so
 * later conversions in either direction follow the new page, whatever the function names say. The
 * UTF-8 decoder underlies both the conversion to bytes and the test for multibyte text.
 */
#include "console/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pc {
namespace {

// Glyphs of the 256 codes as the PC's character generator draws them.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters that commonly stand for a code page glyph in Unicode text.
constexpr std::pair<char32_t, std::uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta, drawn like the sharp s
    {0x2126, 0xEA},  // Ohm sign
    {0x2208, 0xEE},  // element-of, drawn like epsilon
    {0x03BC, 0xE6},  // Greek mu
    {0x2205, 0xED},  // empty set, drawn like phi
};

constexpr std::array<int, 8> kCodePages = {437, 850, 852, 857, 860, 863, 865, 866};

// The glyphs of the code page in use.
int g_code_page = 437;
// Changes only together with g_code_page and the reverse table, in SetCodePage; the three must
// describe the same page.
std::array<char32_t, 256> g_glyphs = kGlyphs;

// Pairs of character and code, sorted by character for the binary search in UnicodeToCp437. Only
// the first `size` entries count: 256 for most pages, and the aliases on top for code page 437.
// Build reads the global page and glyphs, so they must be set before it runs.
struct ReverseTable {
  std::array<std::pair<char32_t, std::uint8_t>, 256 + std::size(kAliases)> entries{};
  std::size_t size = 0;
  ReverseTable() { Build(); }
  void Build() {
    std::size_t n = 0;
    for (int code = 0; code < 256; ++code) {
      entries[n++] = {g_glyphs[code], static_cast<std::uint8_t>(code)};
    }
    // The aliases stand for glyphs of code page 437's upper half only.
    if (g_code_page == 437) {
      for (auto alias : kAliases) entries[n++] = alias;
    }
    size = n;
    // Codes 0 and 32 share the blank glyph; keep 32 for U+0020.
    entries[0].first = 0;
    // A stable sort keeps entries for the same character in the order they were added, so the
    // lowest code comes first and is the one lower_bound finds.
    std::stable_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n),
                     [](auto a, auto b) { return a.first < b.first; });
  }
};

ReverseTable& Reverse() {
  static ReverseTable table;
  return table;
}

// The upper half of a code page as the C library's converter knows it; the lower half
// (the PC's picture characters and ASCII) is the same in every DOS code page. A code
// the converter leaves undefined shows as the replacement character.
bool ReadUpperHalf(int code_page, std::array<char32_t, 256>& glyphs) {
  const std::string name = "IBM" + std::to_string(code_page);
  // Naming the byte order keeps the converter from writing a byte order mark, so one character
  // fills exactly the four bytes of `out`.
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (int code = 128; code < 256; ++code) {
    char in = static_cast<char>(code);
    unsigned char out[4] = {};
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    // Puts the converter back in its initial state, so that a code that failed leaves nothing
    // behind for the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1) &&
                    out_left == 0;
    // Joins the bytes with the lowest first: AC 20 00 00 becomes 0x20AC.
    glyphs[static_cast<std::size_t>(code)] =
        ok ? static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24)) : 0xFFFD;
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::span<const int> KnownCodePages() { return kCodePages; }

bool IsKnownCodePage(int code_page) {
  return std::find(kCodePages.begin(), kCodePages.end(), code_page) != kCodePages.end();
}

int CodePage() { return g_code_page; }

// Returns false and leaves the current page in force when the number is not in the list or the C
// library has no converter for it. Code page 437 needs no converter, as its glyphs are built in.
bool SetCodePage(int code_page) {
  if (!IsKnownCodePage(code_page)) return false;
  // The new glyphs are gathered in a copy that starts with the common lower half; the globals
  // change only once nothing can fail any more.
  std::array<char32_t, 256> glyphs = kGlyphs;
  if (code_page != 437 && !ReadUpperHalf(code_page, glyphs)) return false;
  g_code_page = code_page;
  g_glyphs = glyphs;
  // Must follow the two assignments above, because Build reads both.
  Reverse().Build();
  return true;
}

char32_t Cp437ToUnicode(std::uint8_t code) { return g_glyphs[code]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  // ASCII and control characters keep their value without a lookup, so a line feed stays 10
  // although code 10 also has a picture glyph, U+25D9.
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  const ReverseTable& table = Reverse();
  const auto end = table.entries.begin() + static_cast<std::ptrdiff_t>(table.size);
  auto it = std::lower_bound(table.entries.begin(), end, code_point,
                             [](auto e, char32_t cp) { return e.first < cp; });
  // Several undefined codes of a page may share the replacement character, so it stands for none
  // of them.
  if (it == end || it->first != code_point || code_point == 0xFFFD) return std::nullopt;
  return it->second;
}

// Writes one to four bytes by the size of the code point: U+00E9 becomes C3 A9, U+2502 becomes E2
// 94 82. The value is not checked, so the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // Codes below 32 come out as their picture glyphs, not as control characters: byte 10 gives
  // U+25D9, not a line break.
  for (unsigned char c : cp437) AppendUtf8(out, g_glyphs[c]);
  return out;
}

// Reads one character at `pos` and moves `pos` past it. At the end of the text and on a malformed
// sequence it returns nothing and leaves `pos` alone, so the caller decides how to go on.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return text[pos++];
  int extra;
  char32_t cp;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this many bytes. C0 80 would decode to 0, below
    // 0x80, and is refused further down as an overlong form.
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  for (int i = 1; i <= extra; ++i) {
    if (pos + i >= text.size()) return std::nullopt;
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return cp;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (auto cp = DecodeUtf8(utf8, pos)) {
      auto code = UnicodeToCp437(*cp);
      // A valid character that the page lacks becomes a question mark.
      out += code ? static_cast<char>(*code) : '?';
    } else {
      // A byte that starts no valid sequence is copied as it is, so text already in the code page
      // passes through: a lone 82 stays 82. Stepping one byte also keeps the loop moving.
      out += utf8[pos++];
    }
  }
  return out;
}

// True only when the whole text is valid UTF-8 and holds at least one character beyond ASCII.
// Empty text, plain ASCII and malformed text all give false.
bool IsMultibyteUtf8(std::string_view bytes) {
  bool multibyte = false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Plain ASCII, most of any lesson, is passed over eight bytes at a time.
    while (pos + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      // The mask picks the top bit of each of the eight bytes, so the test does not depend on the
      // machine's byte order. The byte that set it is then found one step at a time below.
      if (word & 0x8080808080808080u) break;
      pos += 8;
    }
    // The fast loop can stop exactly at the end, as with 16 ASCII bytes, and then no byte is left
    // to look at.
    if (pos >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    auto before = pos;
    if (!DecodeUtf8(bytes, pos)) return false;
    if (pos - before > 1) multibyte = true;
  }
  return multibyte;
}

}  // namespace pc
