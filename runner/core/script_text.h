// The small text routines every command relies on: the literal parameter between
// "(*" and "*)", upper-casing, and reading numbers.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The text between the first "(*" and the first "*)" (to the end of the line without
// "*)"), or empty text when there is no "(*". A "*)" before the "(*" cannot give a
// parameter: a run-time failure (illegal function call).
std::string LiteralParameterOf(std::string_view line);

// Replaces `line` by its literal parameter.
void TakeLiteralParameter(std::string& line);

// Upper-cases the letters "a" to "z" only.
void UpcaseAscii(std::string& text);
std::string UpcasedAscii(std::string_view text);

// Upper-cases the line except the text between the first "(*" and the first "*)"
// (without "*)", everything after "(*" keeps its case).
void UpcaseOutsideLiteral(std::string& line);
// The same on a copy: the line in which a command looks for its keywords, so that a
// word in the literal parameter is text, not a keyword.
std::string UpcasedOutsideLiteral(std::string line);

// Upper-cases the whole line, text between "(*" and "*)" included.
void UpcaseLine(std::string& line);

// Upper-cases the first four characters.
void UpcaseCommandWord(std::string& line);

// The first four characters of a line: its command word.
std::string CommandWordOf(std::string_view line);

// Whether `word` occurs anywhere in `line`: how commands look for their keywords.
bool Contains(std::string_view line, std::string_view word);

}  // namespace zel
