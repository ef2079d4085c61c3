// Question paragraphs, from "@BEG" to "@END".
#pragma once

namespace zel {

struct RunnerState;

// Collects, analyses and asks the question that starts at the "@BEG" line.
void QuestionParagraph(RunnerState& s);

}  // namespace zel
