/*
 * Turns the glyphs of a PC code page into bytes the user's charset can show, and asks the terminal
 * description whether the cursor can be placed and how many colours there are. For a charset other
 * than UTF-8, ForCodeset converts all 256 codes once through iconv, and Append later only looks
 * the bytes up. AsciiFallback serves both: it fills table entries that iconv could not convert,
 * and answers for characters outside the code page. DescribeTerminal reaches the curses functions
 * through pointers found at run time, and judges by the name in TERM when the library or the
 * description cannot be had.
 */
#include "console/frontends/terminal_charset.h"

#include <dlfcn.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"

// The terminal description's interface; its macros are kept to this file.
#include <curses.h>
#include <term.h>

namespace pc {
namespace {

// The terminal descriptions' library is loaded when a terminal frontend starts, not
// with every program: a headless run never needs it.
struct Terminfo {
  // decltype takes only the type from the header, so naming the functions here creates no link
  // dependency on the library.
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
};

const Terminfo* LoadedTerminfo() {
  // Runs once, at the first call; a failure is remembered as null too, so the library is not tried
  // again.
  static const Terminfo* const loaded = []() -> const Terminfo* {
    void* handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static Terminfo library;
    library.setupterm = reinterpret_cast<decltype(library.setupterm)>(::dlsym(handle, "setupterm"));
    library.tigetstr = reinterpret_cast<decltype(library.tigetstr)>(::dlsym(handle, "tigetstr"));
    library.tigetnum = reinterpret_cast<decltype(library.tigetnum)>(::dlsym(handle, "tigetnum"));
    library.set_curterm = reinterpret_cast<decltype(library.set_curterm)>(::dlsym(handle, "set_curterm"));
    library.del_curterm = reinterpret_cast<decltype(library.del_curterm)>(::dlsym(handle, "del_curterm"));
    // All five or none: callers test only the returned pointer, never a single function.
    const bool found = library.setupterm && library.tigetstr && library.tigetnum && library.set_curterm &&
                       library.del_curterm;
    return found ? &library : nullptr;
  }();
  return loaded;
}


// Ignores case, hyphens and underscores, so "UTF-8", "utf8" and "UTF_8" all match. The folding is
// by ASCII arithmetic and does not depend on the locale.
bool IsUtf8Name(std::string_view codeset) {
  std::string lower;
  for (char c : codeset) {
    if (c != '-' && c != '_') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return lower == "utf8";
}

}  // namespace

char AsciiFallback(char32_t glyph) {
  if (glyph < 0x80) return static_cast<char>(glyph);
  struct Range {
    char32_t first, last;
    char ascii;
  };
  // Box drawing: horizontal, vertical, then the corners and crossings.
  static constexpr Range kRanges[] = {
      {U'\u2500', U'\u2501', '-'}, {U'\u2502', U'\u2503', '|'}, {U'\u2504', U'\u2505', '-'},
      {U'\u2506', U'\u2507', '|'}, {U'\u2508', U'\u2509', '-'}, {U'\u250A', U'\u250B', '|'},
      {U'\u250C', U'\u254B', '+'}, {U'\u254C', U'\u254D', '-'}, {U'\u254E', U'\u254F', '|'},
      {U'\u2550', U'\u2550', '='}, {U'\u2551', U'\u2551', '|'}, {U'\u2552', U'\u256C', '+'},
      {U'\u256D', U'\u2570', '+'}, {U'\u2574', U'\u2574', '-'}, {U'\u2575', U'\u2575', '|'},
      {U'\u2576', U'\u2576', '-'}, {U'\u2577', U'\u2577', '|'}, {U'\u2580', U'\u259F', '#'},
      {U'\u25A0', U'\u25A1', '#'}, {U'\u2190', U'\u2190', '<'}, {U'\u2192', U'\u2192', '>'},
      {U'\u2191', U'\u2191', '^'}, {U'\u2193', U'\u2193', 'v'}, {U'\u25B2', U'\u25B2', '^'},
      {U'\u25BA', U'\u25BA', '>'}, {U'\u25BC', U'\u25BC', 'v'}, {U'\u25C4', U'\u25C4', '<'},
      {U'\u2022', U'\u2022', '*'}, {U'\u25D8', U'\u25D9', '#'}, {U'\u263A', U'\u263B', '@'},
      {U'\u00A0', U'\u00A0', ' '}, {U'\u00B7', U'\u00B7', '.'}, {U'\u2219', U'\u2219', '.'},
      {U'\u00D7', U'\u00D7', 'x'}, {U'\u00AB', U'\u00AB', '<'}, {U'\u00BB', U'\u00BB', '>'},
      {U'\U0001FB00', U'\U0001FB3B', '#'},
  };
  for (const Range& r : kRanges) {
    if (glyph >= r.first && glyph <= r.last) return r.ascii;
  }
  // Latin letters with accents as the letters.
  static constexpr std::string_view kLatin1Letters =
      "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
  // The string holds 64 letters, one for each character from U+00C0 to U+00FF. U+00E9 gives index
  // 41, an 'e'.
  if (glyph >= U'\u00C0' && glyph <= U'\u00FF') return kLatin1Letters[glyph - U'\u00C0'];
  return '?';
}

// Leaves bytes_ empty, since Append encodes directly while utf8_ is true.
GlyphTable GlyphTable::Utf8(CodePageToUnicode to_unicode) {
  GlyphTable table;
  table.to_unicode_ = to_unicode;
  return table;
}

GlyphTable GlyphTable::ForCodeset(std::string_view codeset, CodePageToUnicode to_unicode) {
  GlyphTable table = Utf8(to_unicode);
  if (IsUtf8Name(codeset)) return table;
  table.utf8_ = false;
  // iconv_open takes the target charset first. The source names its byte order, so no byte order
  // mark is expected and the input bytes below are the same on any host.
  iconv_t cd = ::iconv_open(std::string(codeset).c_str(), "UTF-32LE");
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = to_unicode(static_cast<std::uint8_t>(code));
    std::string& bytes = table.bytes_[static_cast<std::size_t>(code)];
    // Tests the glyph, not the code: a code below 0x80 may still stand for a symbol outside ASCII.
    if (glyph < 0x80) {
      bytes.assign(1, static_cast<char>(glyph));
      continue;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // Lowest byte first, as UTF-32LE wants: U+2500 becomes 00 25 00 00.
      char in[4] = {static_cast<char>(glyph & 0xFF), static_cast<char>((glyph >> 8) & 0xFF),
                    static_cast<char>((glyph >> 16) & 0xFF), static_cast<char>(glyph >> 24)};
      char out[8];
      char* in_at = in;
      char* out_at = out;
      std::size_t in_left = sizeof in;
      std::size_t out_left = sizeof out;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (::iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) && in_left == 0) {
        bytes.assign(out, static_cast<std::size_t>(out_at - out));
        continue;
      }
    }
    // Reached when there is no converter for the charset or when it could not convert this glyph,
    // so no entry stays empty.
    bytes.assign(1, AsciiFallback(glyph));
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  return table;
}

void GlyphTable::Append(std::string& out, char32_t glyph) const {
  if (utf8_) {
    AppendUtf8(out, glyph);
    return;
  }
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
    return;
  }
  // The way back from Unicode is fixed to CP437, while bytes_ follows to_unicode_. Comparing the
  // round trip keeps a table for another code page from giving the bytes of a different glyph.
  if (std::optional<std::uint8_t> code = UnicodeToCp437(glyph); code && to_unicode_(*code) == glyph) {
    out += bytes_[*code];
    return;
  }
  out += AsciiFallback(glyph);
}

std::string LocaleCodeset() {
  locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";  // an unknown locale: C
  // Copied into a string before the locale is freed, because the returned text may belong to it.
  std::string codeset = ::nl_langinfo_l(CODESET, user);
  ::freelocale(user);
  return codeset;
}

TerminalDescription DescribeTerminal(int fd) {
  TerminalDescription description;
  const char* term = std::getenv("TERM");
  // An unset or empty TERM is treated like "dumb": the defaults stand, with no cursor addressing
  // and no colour count.
  if (!term || !*term || std::string_view(term) == "dumb") return description;
  int status = 0;
  const Terminfo* terminfo = LoadedTerminfo();
  // Passing &status also matters on failure: with a null pointer there, setupterm would print a
  // message and end the program.
  if (terminfo == nullptr || terminfo->setupterm(term, fd, &status) != OK || status != 1) {
    // No description on this machine: the common families of ANSI terminals all place
    // the cursor.
    for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "linux", "vt1", "vt2", "vt3", "vt4", "vt5",
                                    "ansi", "putty", "konsole", "gnome", "alacritty", "foot", "kitty", "wezterm",
                                    "st-", "contour", "iterm"}) {
      // A prefix is enough, so "xterm-256color" and "vt100" match. known stays false and colors
      // stays empty, which tells the caller the count was not found rather than zero.
      if (std::string_view(term).starts_with(family)) {
        description.cursor_addressing = true;
        break;
      }
    }
    return description;
  }
  description.known = true;
  // A writable array, as some curses headers declare the parameter as plain char*.
  char cup_name[] = "cup";
  const char* cup = terminfo->tigetstr(cup_name);
  // tigetstr answers null for an absent capability and -1, cast to a pointer, for a name that is
  // not a string capability.
  description.cursor_addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup;
  char colors_name[] = "colors";
  // Negative when the number is absent or the name is not numeric.
  const int colors = terminfo->tigetnum(colors_name);
  description.colors = std::max(colors, 0);  // a description that names none has none
  // set_curterm hands back the description setupterm made current, which is then freed. This must
  // come after the last use of cup, which points into it.
  terminfo->del_curterm(terminfo->set_curterm(nullptr));
  return description;
}

}  // namespace pc
