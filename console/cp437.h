// Code page 437, the PC's character set, and its conversion to and from Unicode.
// Lessons written on European and Eastern PCs have their bytes in another DOS code
// page; SetCodePage makes the conversions below (and the glyphs of console/font.h)
// follow that one for the whole process. The names keep saying 437, the default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

// The DOS code pages a lesson's bytes can be in: 437, 850, 852, 857, 860, 863, 865, 866.
std::span<const int> KnownCodePages();
bool IsKnownCodePage(int code_page);
// Chooses the code page that bytes of text are in from now on. False (and nothing
// changed) for a code page that is not known, or that the C library cannot convert.
bool SetCodePage(int code_page);
int CodePage();

// The glyph the PC shows for a code: codes 1 to 31 and 127 are the PC's picture
// characters (☺ ☻ ♥ … ⌂), code 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code of a Unicode character in code page 437; ASCII control characters map to
// themselves. Nothing when the character has no place in the code page.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Code page 437 text as UTF-8, each code shown as its glyph.
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 text as code page 437; characters outside the code page become "?", and bytes
// that are not valid UTF-8 are taken as code page 437 codes as they stand.
std::string Utf8ToCp437(std::string_view utf8);

// True when the bytes are valid UTF-8 and hold at least one multi-byte sequence, the
// sign that a text file was saved as UTF-8 rather than in the PC's code page.
bool IsMultibyteUtf8(std::string_view bytes);

// Decodes one UTF-8 sequence at `pos` and moves `pos` past it. Nothing (and `pos`
// unchanged) when the bytes there are not a valid sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace pc
