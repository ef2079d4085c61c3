// The state of the question engine: the paragraph being asked, its answers and
// responses. Every table is overwritten by the next paragraph, except the prompt.
#pragma once

#include <string>
#include <vector>

namespace zel {

// How a typed answer is judged against an answer entry. The values are the numbers
// the engine has always given the rules.
enum class MatchMode {
  Contains = 0,      // the upper-cased answer contains the (upper-cased) answer text
  Exact = 1,         // the answer equals the answer text, letter case included
  ExactNoCase = 2,   // the upper-cased answer equals the (upper-cased) answer text
  Numeric = 3,       // a number in a range "low;high" or within a tolerance of the text
  List = 4,          // the same comma-separated items in any order
  SoundsLike = 5,    // equal sound codes
  Forced = 6,        // the student types the answer key by key
  ForcedNoCase = 7,  // as Forced, letters compared in upper case
};

// One "@RIGHT" or "@WRONG" answer: its text and rule, and the lines of its response
// block as indices from 1 into the entry's response table (first = last + 1: none).
struct AnswerEntry {
  std::string text;
  MatchMode mode = MatchMode::Contains;
  int first_response = 1;
  int last_response = 0;
};

// The capacities of the question tables; what goes beyond them is not stored.
inline constexpr int kMaxParagraphLines = 128;
inline constexpr int kMaxQuestionTextLines = 128;
inline constexpr int kMaxRightEntries = 7;
inline constexpr int kMaxWrongEntries = 7;
inline constexpr int kMaxRightResponses = 64;
inline constexpr int kMaxWrongResponses = 64;
inline constexpr int kMaxOtherWrongResponses = 64;
inline constexpr int kMaxFinalResponses = 32;
// The work tables of the list rule hold this many items of each list.
inline constexpr int kMaxListItems = 16;

struct QuestionState {
  // The lines after "@BEG", up to and including "@END".
  std::vector<std::string> ParagraphLines;
  std::vector<std::string> QuestionText;
  // Printed before every answer; kept from one paragraph to the next.
  std::string AnswerPrompt;
  int MaxTries = 1;
  std::vector<AnswerEntry> RightEntries;
  std::vector<std::string> RightResponses;
  // The stored wrong entries (at most kMaxWrongEntries) and the number of wrong entries
  // the paragraph has, which may be larger.
  std::vector<AnswerEntry> WrongEntries;
  int wrong_entry_count = 0;
  std::vector<std::string> WrongResponses;
  std::vector<std::string> OtherWrongResponses;
  std::vector<std::string> FinalResponses;
  // Forced typing ends with the last right key, without Enter.
  int AutoEnter = 0;
  // The result of this paragraph is not logged.
  int NoCountFlag = 0;
};

}  // namespace zel
