// The state of the question engine: the paragraph being asked, its answers and
// responses, and the work tables of the matching rules.
#pragma once

namespace zel {

struct QuestionState {};

}  // namespace zel
