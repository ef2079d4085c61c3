// Question paragraphs, from "@BEG" to "@END": collecting their lines and building the
// question tables from them.
#pragma once

namespace zel {

struct RunnerState;

// "@BEG": collects, analyses and asks the question that starts at the "@BEG" line in
// `CurrentLine`, and logs its result unless the line says "NOCOUNT".
void QuestionParagraph(RunnerState& s);

// Takes the script lines after the "@BEG" line, up to and including the "@END" line,
// into `ParagraphLines`, "@" and "." lines upper-cased outside "(*" "*)". Sets
// `EndOfLesson` when the lesson's lines run out first.
void CollectParagraph(RunnerState& s);

// How the analysis of a paragraph ended.
enum class ParagraphAnalysis {
  Complete,  // the tables hold a question to ask
  Stopped,   // a missing "@READ", "@RIGHT" or answer was reported; nothing to ask
};

// Builds the question text, prompt, tries and the right and wrong entries with their
// responses from `ParagraphLines`. Reports what it cannot use on the screen.
ParagraphAnalysis AnalyseParagraph(RunnerState& s);

}  // namespace zel
