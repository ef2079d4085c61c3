// The arguments of a command line, cut the same way for every command: the text after
// the first blank, its first word, and the word after a keyword found anywhere in the
// line ("FILE=", "GO:", "ESCAPE:"). Keywords alone are looked for with `Contains`
// (core/script_text.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

// The text after the first blank; nothing when the line has no blank.
std::optional<std::string_view> TextAfterFirstBlank(std::string_view line);

// The first word of the text after the first blank, up to the next blank.
std::optional<std::string_view> FirstArgument(std::string_view line);

// The word after the keyword of `word_length` characters at `word_at`, up to the next
// blank or the end of the line.
std::string WordAfter(std::string_view line, std::size_t word_at, std::size_t word_length);

// The word after the first `keyword` of the line; nothing when the line has none.
std::optional<std::string> WordAfterKeyword(std::string_view line, std::string_view keyword);

}  // namespace zel
