// Judging a typed answer against one answer entry, by the entry's match mode.
#pragma once

#include <string_view>

#include "runner/state/question_state.h"

namespace zel {

enum class Match { No, Yes };

// Whether `answer` (as typed, after the trim of answer entry) is right for `entry`.
// The same rules serve right and wrong entries; a forced entry judged here (any entry
// but the first right one) is right when the upper-cased answer contains its text.
Match AnswerMatches(std::string_view answer, const AnswerEntry& entry);

}  // namespace zel
