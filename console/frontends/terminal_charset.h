// What the terminal's character set can show, and what it knows of itself: the
// locale's charset, the PC's glyphs in it (their nearest characters where it lacks
// them, ASCII at worst), and the terminal description's cursor addressing and colours.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph the PC shows for a code, as Unicode. One table, so that another code page
// can take its place.
using CodePageToUnicode = char32_t (*)(std::uint8_t code);

class GlyphTable {
 public:
  // The bytes for the PC's glyphs in the charset named `codeset` (as nl_langinfo
  // names it: "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968").
  static GlyphTable ForCodeset(std::string_view codeset, CodePageToUnicode to_unicode);
  static GlyphTable Utf8(CodePageToUnicode to_unicode);

  bool utf8() const { return utf8_; }
  // Appends a Unicode character: as UTF-8, or in the charset when it is one of the
  // code page's glyphs or ASCII, else as its nearest ASCII character.
  void Append(std::string& out, char32_t glyph) const;
  // The glyph of a code as Unicode.
  char32_t Unicode(std::uint8_t code) const { return to_unicode_(code); }

 private:
  GlyphTable() = default;
  bool utf8_ = true;
  CodePageToUnicode to_unicode_ = nullptr;
  std::array<std::string, 256> bytes_;  // in the charset, by code page code
};

// The nearest ASCII character of a Unicode character: frames as + - |, blocks and
// shades as #, letters with accents without them, anything else as ?.
char AsciiFallback(char32_t glyph);

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG), without changing the
// program's own locale.
std::string LocaleCodeset();

// What the terminal description of TERM says. Without a description on the machine, a
// TERM of a common family of ANSI terminals still counts as placing the cursor; "dumb"
// never does.
struct TerminalDescription {
  bool known = false;            // the description was found
  bool cursor_addressing = false;  // it can place the cursor anywhere
  std::optional<int> colors;     // how many colours it names (0 for none), when it was found
};
TerminalDescription DescribeTerminal(int fd);

}  // namespace pc
