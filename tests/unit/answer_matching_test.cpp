/*
 * Checks how one answer is judged against one entry, rule by rule, and then the sound codes behind
 * the sounds-like rule. A test builds an entry with Entry and hands it, with a table of answers
 * and verdicts, to ExpectJudged, which calls AnswerMatches once for each row. The last test skips
 * that path and calls SoundCode directly. The tests share no state, so they can run in any order.
 */
#include "runner/questions/answer_matching.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/questions/sound_code.h"

namespace zel {
namespace {

struct Case {
  // The pointer is borrowed: it must stay valid until ExpectJudged returns, so answers come from
  // literals or from a std::string that outlives the call.
  const char* answer;
  Match expected;
};

// Judges every answer against one entry, naming the answer in a failure.
void ExpectJudged(const AnswerEntry& entry, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong verdict does not hide the rows after it. The
    // brackets in the message make leading and trailing blanks visible and show an empty answer as
    // [].
    EXPECT_EQ(AnswerMatches(c.answer, entry), c.expected)
        << "answer [" << c.answer << "] against [" << entry.text << "] in mode "
        << static_cast<int>(entry.mode);
  }
}

// The text goes in exactly as written. Rules that upper-case only the answer therefore need their
// text given in capitals.
AnswerEntry Entry(const char* text, MatchMode mode) { return AnswerEntry{.text = text, .mode = mode}; }

TEST(ContainsRule, TheUpcasedAnswerHoldsTheTextAnywhere) {
  // "parish" passes because PARIS is its first five letters; word ends play no part. "p aris"
  // fails because blanks inside the answer are kept.
  ExpectJudged(Entry("PARIS", MatchMode::Contains), {
                                                        {"paris", Match::Yes},
                                                        {"Paris, France", Match::Yes},
                                                        {"parish", Match::Yes},
                                                        {"I think PaRiS", Match::Yes},
                                                        {"pari", Match::No},
                                                        {"p aris", Match::No},
                                                        {"", Match::No},
                                                    });
}

TEST(ContainsRule, OnlyAsciiLettersAreUpcased) {
  // "é" (130) and "É" (144) are different characters to the rule.
  ExpectJudged(Entry("CAF\x90", MatchMode::Contains), {{"caf\x82", Match::No}, {"caf\x90", Match::Yes}});
}

TEST(ExactRules, EqualityWithAndWithoutCase) {
  // The whole answer must be equal, so a single trailing blank is enough to fail.
  ExpectJudged(Entry("Paris", MatchMode::Exact), {
                                                     {"Paris", Match::Yes},
                                                     {"paris", Match::No},
                                                     {"PARIS", Match::No},
                                                     {"Paris ", Match::No},
                                                     {"Parish", Match::No},
                                                 });
  // Only case is forgiven here. A leading blank or an extra letter still fails.
  ExpectJudged(Entry("PARIS", MatchMode::ExactNoCase), {
                                                           {"paris", Match::Yes},
                                                           {"PaRiS", Match::Yes},
                                                           {"parish", Match::No},
                                                           {" paris", Match::No},
                                                       });
}

TEST(NumericRule, SingleTargetWithinTheTolerance) {
  // A number is read from the front of the answer: leading blanks and a plus sign are accepted,
  // and text after the number is ignored. "3.1400001" reads as the same single-precision value as
  // 3.14, while "3.1415" is 0.0015 away.
  ExpectJudged(Entry("3.14", MatchMode::Numeric), {
                                                      {"3.14", Match::Yes},
                                                      {"3.1400001", Match::Yes},
                                                      {"3.14 metres", Match::Yes},
                                                      {"  +3.140", Match::Yes},
                                                      {"3.1415", Match::No},
                                                      {"3.1", Match::No},
                                                      {"pi", Match::No},
                                                  });
  // The answer is read in single precision like the target, so a target that single
  // precision cannot hold exactly can still be answered.
  ExpectJudged(Entry("100.1", MatchMode::Numeric), {{"100.1", Match::Yes}, {"100.2", Match::No}});
  ExpectJudged(Entry("-2", MatchMode::Numeric), {{"-2", Match::Yes}, {"2", Match::No}});
}

TEST(NumericRule, TextThatIsNoNumberReadsAsZero) {
  // "abc" and "-" hold no digits, read as 0 and so equal the target. The last two rows place the
  // edge of the tolerance between 0.0000004 and 0.000001.
  ExpectJudged(Entry("0", MatchMode::Numeric), {
                                                   {"abc", Match::Yes},
                                                   {"-", Match::Yes},
                                                   {"0.0000004", Match::Yes},
                                                   {"0.000001", Match::No},
                                               });
  // The target is read in the same way, so "ZERO" stands for 0 and any answer without a number
  // matches it.
  ExpectJudged(Entry("ZERO", MatchMode::Numeric), {{"nothing", Match::Yes}, {"1", Match::No}});
}

TEST(NumericRule, RangesIncludeBothBounds) {
  ExpectJudged(Entry("1;10", MatchMode::Numeric), {
                                                      {"1", Match::Yes},
                                                      {"10", Match::Yes},
                                                      {"7.5", Match::Yes},
                                                      {"10.5", Match::No},
                                                      {"0.99", Match::No},
                                                      {"-5", Match::No},
                                                  });
  // Written high first, a range holds nothing.
  ExpectJudged(Entry("10;1", MatchMode::Numeric), {{"1", Match::No}, {"5", Match::No}, {"10", Match::No}});
  // The minus sign belongs to the number and the semicolon parts the bounds. "abc" reads as 0,
  // which lies between -1 and 1.
  ExpectJudged(Entry("-1;1", MatchMode::Numeric), {{"abc", Match::Yes}, {"-1", Match::Yes}, {"1.5", Match::No}});
}

TEST(NumericRule, HugeAnswersAreFarFromEveryTarget) {
  // 1E300 is beyond single precision, which ends near 3.4E38. Such an answer must be judged a
  // mismatch, not stop the run.
  ExpectJudged(Entry("1E30", MatchMode::Numeric), {{"1E30", Match::Yes}, {"1E300", Match::No}});
  // 5000000000 does not fit in 32 bits, so the value has to stay floating point all the way.
  ExpectJudged(Entry("5E9", MatchMode::Numeric), {{"5000000000", Match::Yes}, {"5.1E9", Match::No}});
  ExpectJudged(Entry("0;1E38", MatchMode::Numeric), {{"1E39", Match::No}, {"-1E300", Match::No}});
}

TEST(ListRule, SameItemsInAnyOrder) {
  // Answer items are split at commas, trimmed and compared without case. "red,red,blue" has the
  // right count but leaves GREEN without a hit; "red green blue" has no comma and is one single
  // item.
  ExpectJudged(Entry("RED,GREEN,BLUE", MatchMode::List), {
                                                             {"blue, red ,green", Match::Yes},
                                                             {"RED,GREEN,BLUE", Match::Yes},
                                                             {"  green,blue,red  ", Match::Yes},
                                                             {"red,green", Match::No},
                                                             {"red,green,blue,red", Match::No},
                                                             {"red,red,blue", Match::No},
                                                             {"red green blue", Match::No},
                                                         });
}

TEST(ListRule, TargetItemsKeepTheirBlanks) {
  // The second item is " GREEN", which no trimmed answer item can equal.
  ExpectJudged(Entry("RED, GREEN", MatchMode::List), {{"red, green", Match::No}, {"red,green", Match::No}});
  // The target is upper-cased before it is split.
  ExpectJudged(Entry("red,green", MatchMode::List), {{"GREEN,RED", Match::Yes}});
}

TEST(ListRule, AnItemWrittenTwiceIsHitByOneAnswerItem) {
  // The counts must agree and each target item needs a hit, but one answer item may serve several.
  // For "a,b,c" the count is 3 on both sides, "a" hits both A items and "b" hits B, so "c" goes
  // unnoticed. "a,b" fails on the count alone.
  ExpectJudged(Entry("A,A,B", MatchMode::List), {{"a,b,c", Match::Yes}, {"a,b", Match::No}});
}

TEST(ListRule, EmptyItemsCount) {
  // Two commas in a row enclose an empty item, which the blank item of "b, ,a" equals once
  // trimmed.
  ExpectJudged(Entry("A,,B", MatchMode::List), {{"b, ,a", Match::Yes}, {"a,b", Match::No}});
  // A comma at the end opens one more, empty item: "A," has two items and "a" only one.
  ExpectJudged(Entry("A,", MatchMode::List), {{"a,", Match::Yes}, {"a", Match::No}});
}

TEST(ListRule, ListsLongerThanTheWorkTablesNeverMatch) {
  const std::string sixteen = "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P";
  // Sixteen items still fit, and the reversed answer shows that order is ignored at full size too.
  ExpectJudged(Entry(sixteen.c_str(), MatchMode::List), {{"p,o,n,m,l,k,j,i,h,g,f,e,d,c,b,a", Match::Yes}});
  const std::string seventeen = sixteen + ",Q";
  // Past sixteen items even an answer identical to the target is refused.
  ExpectJudged(Entry(seventeen.c_str(), MatchMode::List), {{seventeen.c_str(), Match::No}});
  ExpectJudged(Entry(sixteen.c_str(), MatchMode::List), {{seventeen.c_str(), Match::No}});
}

TEST(SoundsLikeRule, EqualSoundCodesMatch) {
  // The codes are compared without regard to case: "Color" and "colour" both give C46, "cold"
  // gives C43. "kolor" fails because a code starts with the word's own first letter.
  ExpectJudged(Entry("Color", MatchMode::SoundsLike), {
                                                          {"colour", Match::Yes},
                                                          {"collar", Match::Yes},
                                                          {"COLOR", Match::Yes},
                                                          {"cold", Match::No},
                                                          {"kolor", Match::No},
                                                      });
}

// Both forced modes upper-case the answer but not the text, ForcedNoCase included.
TEST(ForcedRules, LaterEntriesMatchByContainingTheTextAsWritten) {
  ExpectJudged(Entry("PARIS", MatchMode::Forced), {{"paris!", Match::Yes}, {"london", Match::No}});
  // A text with lower-case letters can never be in an upper-cased answer.
  ExpectJudged(Entry("Paris", MatchMode::ForcedNoCase), {{"Paris", Match::No}, {"PARIS", Match::No}});
}

TEST(SoundCode, CodesOfWords) {
  // The first character is kept as it stands, even a digit: "1B" gives "11". Later capitals add
  // digits, and vowels, blanks and hyphens add none. Short codes are not padded, so "TEA" is just
  // "T".
  struct CodeCase {
    const char* word;
    const char* code;
  } cases[] = {
      {"BANANA", "B5"},     {"STREET", "S363"},  {"LETTER", "L36"}, {"ASHCRAFT", "A261"},
      {"PAPER", "P16"},     {"TEA", "T"},        {"NEW YORK", "N62"}, {"COLOR", "C46"},
      {"COLOUR", "C46"},    {"COLLAR", "C46"},   {"COLD", "C43"},   {"A", "A"},
      {"", ""},             {"1B", "11"},        {"XX", "X2"},      {"ROBERT", "R163"},
      {"BOB", "B1"},        {"B-B", "B1"},       {"a", "a"},        {"ab", "a"},
  };
  // A digit equal to the last one written is dropped even across a vowel, so BANANA gives B5. The
  // first letter does not count for this: PAPER keeps the 1 of its second P. Codes stop at four
  // characters, which cuts the T from ASHCRAFT. Lower-case letters add no digit, so callers must
  // upper-case first.
  for (const auto& c : cases) EXPECT_EQ(SoundCode(c.word), c.code) << c.word;
}

}  // namespace
}  // namespace zel
