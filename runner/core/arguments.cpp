/*
 * Cuts arguments out of a command line at single blanks, without trimming or changing case. The
 * first two routines return views into the caller's line, which must outlive them; the other two
 * return copies.
 */
#include "runner/core/arguments.h"

namespace zel {

std::optional<std::string_view> TextAfterFirstBlank(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return line.substr(blank + 1);
}

std::optional<std::string_view> FirstArgument(std::string_view line) {
  const std::optional<std::string_view> rest = TextAfterFirstBlank(line);
  if (!rest) return std::nullopt;
  // A second blank right after the first gives an empty argument, not a missing one.
  return rest->substr(0, rest->find(' '));
}

std::string WordAfter(std::string_view line, std::size_t word_at, std::size_t word_length) {
  const std::string_view rest = line.substr(word_at + word_length);
  return std::string(rest.substr(0, rest.find(' ')));
}

std::optional<std::string> WordAfterKeyword(std::string_view line, std::string_view keyword) {
  const std::size_t at = line.find(keyword);
  if (at == std::string_view::npos) return std::nullopt;
  return WordAfter(line, at, keyword.size());
}

}  // namespace zel
