#include "runner/questions/answer_matching.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "runner/core/numbers.h"
#include "runner/core/script_text.h"
#include "runner/questions/sound_code.h"

namespace zel {
namespace {

// How far a typed number may lie from a single numeric target: from the target less
// this up to, not including, the target plus this.
constexpr double kNumericTolerance = 0.0000005;

// The separator of a range "low;high" and of the items of a list.
constexpr char kRangeSeparator = ';';
constexpr char kItemSeparator = ',';

// A value as a single-precision number; beyond its range it is an infinity, so that a
// huge typed number is simply far from every target.
double SinglePrecision(double value) {
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::copysign(std::numeric_limits<double>::infinity(), value);
  }
  return static_cast<float>(value);
}

double SingleValue(std::string_view text) { return SinglePrecision(NumericValue(text)); }

Match NumericRule(std::string_view answer, std::string_view target) {
  const double typed = SingleValue(answer);
  const std::size_t separator = target.find(kRangeSeparator);
  if (separator != std::string_view::npos) {
    const double low = SingleValue(target.substr(0, separator));
    const double high = SingleValue(target.substr(separator + 1));
    return low <= typed && typed <= high ? Match::Yes : Match::No;
  }
  // Both numbers are single precision; the bounds are worked out in double precision
  // so that the tolerance, which is finer than a single-precision step above 8, is not
  // rounded away. Where even a double cannot tell the target from the target plus the
  // tolerance (from about 4.5E+09 on), the interval would hold nothing: the target
  // itself is always right.
  const double value = SingleValue(target);
  const bool within = value - kNumericTolerance <= typed && typed < value + kNumericTolerance;
  return within || typed == value ? Match::Yes : Match::No;
}

// The items of a comma-separated list, in the work table of the list rule; a list of
// more items than the table holds gives no table.
struct ListItems {
  std::array<std::string, kMaxListItems> item;
  int count = 0;
  bool too_long = false;
};

enum class ItemBlanks { Keep, Trim };

ListItems SplitList(std::string_view list, ItemBlanks blanks) {
  ListItems items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(kItemSeparator, start);
    std::string_view piece = list.substr(start, comma == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : comma - start);
    if (blanks == ItemBlanks::Trim) {
      const std::size_t first = piece.find_first_not_of(' ');
      piece = first == std::string_view::npos
                  ? std::string_view()
                  : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    }
    if (items.count == kMaxListItems) {
      items.too_long = true;
      return items;
    }
    items.item[static_cast<std::size_t>(items.count++)] = std::string(piece);
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

Match ListRule(std::string_view answer, std::string_view target) {
  // Target items are taken as written, blanks included; answer items lose theirs.
  const ListItems wanted = SplitList(UpcasedAscii(target), ItemBlanks::Keep);
  const ListItems typed = SplitList(UpcasedAscii(answer), ItemBlanks::Trim);
  if (wanted.too_long || typed.too_long || wanted.count != typed.count) return Match::No;
  std::array<bool, kMaxListItems> hit{};
  for (int w = 0; w < wanted.count; ++w) {
    for (int t = 0; t < typed.count; ++t) {
      if (wanted.item[static_cast<std::size_t>(w)] == typed.item[static_cast<std::size_t>(t)]) {
        hit[static_cast<std::size_t>(w)] = true;
      }
    }
  }
  for (int w = 0; w < wanted.count; ++w) {
    if (!hit[static_cast<std::size_t>(w)]) return Match::No;
  }
  return Match::Yes;
}

Match Judged(bool right) { return right ? Match::Yes : Match::No; }

}  // namespace

Match AnswerMatches(std::string_view answer, const AnswerEntry& entry) {
  const std::string& t = entry.text;
  switch (entry.mode) {
    case MatchMode::Contains:
      return Judged(Contains(UpcasedAscii(answer), t));
    case MatchMode::Exact:
      return Judged(answer == t);
    case MatchMode::ExactNoCase:
      return Judged(UpcasedAscii(answer) == t);
    case MatchMode::Numeric:
      return NumericRule(answer, t);
    case MatchMode::List:
      return ListRule(answer, t);
    case MatchMode::SoundsLike:
      return Judged(SoundCode(UpcasedAscii(t)) == SoundCode(UpcasedAscii(answer)));
    case MatchMode::Forced:
    case MatchMode::ForcedNoCase:
      // The text is kept as written, so one with lower-case letters never matches.
      return Judged(Contains(UpcasedAscii(answer), t));
  }
  return Match::No;
}

}  // namespace zel
