/*
 * Runs question paragraphs and checks the tables, counters and screen rows they leave in the
 * runner state. Some tests hand their lines straight to the analysis, which needs no keys, to look
 * at option words, tries and response blocks. Others put the lines into the script and run the
 * whole paragraph, from collecting the lines to logging the try, after booting again with the keys
 * to be typed. Both ways work on the fixture's one state, so several calls within a test build on
 * what the earlier ones left.
 */
#include "runner/questions/question_paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/interpreter/interpreter_loop.h"
#include "runner/questions/ask_question.h"
#include "support/runner_fixture.h"

namespace zeltest {
namespace {

using zel::MatchMode;

class QuestionParagraphs : public RunnerFixture {
 protected:
  // Boots without keys, which is enough for analysis. Tests that ask a question call Boot again
  // with their own keys.
  void SetUp() override { Boot(); }

  // Analyses paragraph lines as collection leaves them ("@" and "." lines upper-cased
  // outside "(*" "*)").
  zel::ParagraphAnalysis Analyse(std::vector<std::string> lines) {
    state().question.ParagraphLines = std::move(lines);
    return zel::AnalyseParagraph(state());
  }

  // Puts the lines after a "@BEG" line into the script and runs the paragraph.
  void RunParagraph(const std::string& beg_line, const std::vector<std::string>& lines) {
    zel::RunnerState& s = state();
    // Script lines count from 1, so lines[0] goes into slot 1. The "@BEG" line is not in the
    // buffer; it is handed over as CurrentLine.
    for (std::size_t i = 0; i < lines.size(); ++i) s.ScriptBuffer[i + 1] = lines[i];
    s.LineCount = static_cast<int>(lines.size());
    zel::LessonStart(s);
    s.CurrentLine = beg_line;
    zel::QuestionParagraph(s);
  }

  const zel::QuestionState& q() { return state().question; }
};

TEST_F(QuestionParagraphs, OptionWordsGiveTheMatchModeInTheirOrder) {
  // The stored text depends on the mode: Contains and ExactNoCase keep it in upper case, while
  // Exact, SoundsLike and the forced modes keep it as written. Option words count even inside the
  // answer, so "(*NUMERIC*)" alone gives Numeric.
  struct Case {
    const char* line;
    MatchMode mode;
    const char* stored;
  } right_cases[] = {
      {"@RIGHT (*Paris*)", MatchMode::Contains, "PARIS"},
      {"@RIGHT (*Paris*) EXACT", MatchMode::Exact, "Paris"},
      {"@RIGHT (*Paris*) EXACT NOCASE", MatchMode::ExactNoCase, "PARIS"},
      {"@RIGHT (*Paris*) NOCASE", MatchMode::Contains, "PARIS"},
      {"@RIGHT (*1;10*) LIST NUMERIC", MatchMode::Numeric, "1;10"},
      {"@RIGHT (*a,b*) DECIMAL LIST", MatchMode::List, "a,b"},
      {"@RIGHT (*NUMERIC*)", MatchMode::Numeric, "NUMERIC"},
      {"@RIGHT (*Paris*) EXACT FORCE", MatchMode::Forced, "Paris"},
      {"@RIGHT (*Paris*) FORCE NOCASE", MatchMode::ForcedNoCase, "Paris"},
      {"@RIGHT (*Paris*) FORCE SOUNDEX", MatchMode::SoundsLike, "Paris"},
      {"@RIGHT (*Paris*) SOUNDEX EXACT", MatchMode::SoundsLike, "Paris"},
  };
  for (const auto& c : right_cases) {
    // The "@READ" line has to be there, as the analysis stops without it.
    ASSERT_EQ(Analyse({"@READ", c.line}), zel::ParagraphAnalysis::Complete) << c.line;
    ASSERT_EQ(q().RightEntries.size(), 1u) << c.line;
    EXPECT_EQ(q().RightEntries[0].mode, c.mode) << c.line;
    EXPECT_EQ(q().RightEntries[0].text, c.stored) << c.line;
  }
  // The options rank differently here than on "@RIGHT": "LIST NUMERIC" gives List instead of
  // Numeric, and FORCE has no effect.
  Case wrong_cases[] = {
      {"@WRONG (*London*)", MatchMode::Contains, "LONDON"},
      {"@WRONG (*London*) EXACT", MatchMode::Exact, "London"},
      {"@WRONG (*London*) NOCASE EXACT", MatchMode::ExactNoCase, "LONDON"},
      {"@WRONG (*1;10*) LIST NUMERIC", MatchMode::List, "1;10"},
      {"@WRONG (*5*) LIST DECIMAL", MatchMode::Numeric, "5"},
      {"@WRONG (*London*) FORCE", MatchMode::Contains, "LONDON"},
      {"@WRONG (*London*) SOUNDEX NUMERIC", MatchMode::SoundsLike, "London"},
  };
  for (const auto& c : wrong_cases) {
    // A right entry keeps the analysis from stopping, and the response line keeps the wrong entry
    // from being dropped.
    ASSERT_EQ(Analyse({"@READ", "@RIGHT (*x*)", c.line, "response", "@END"}),
              zel::ParagraphAnalysis::Complete)
        << c.line;
    ASSERT_EQ(q().WrongEntries.size(), 1u) << c.line;
    EXPECT_EQ(q().WrongEntries[0].mode, c.mode) << c.line;
    EXPECT_EQ(q().WrongEntries[0].text, c.stored) << c.line;
  }
}

TEST_F(QuestionParagraphs, AutoEnterIsSetByForcedLinesOnly) {
  Analyse({"@READ", "@RIGHT (*Paris*) FORCE AUTO"});
  EXPECT_EQ(q().AutoEnter, 1);
  // The flag was 1 after the previous paragraph, so this also shows that each analysis sets it
  // afresh.
  Analyse({"@READ", "@RIGHT (*Paris*) FORCE"});
  EXPECT_EQ(q().AutoEnter, 0);
  // "AUTO" without "FORCE" means nothing.
  Analyse({"@READ", "@RIGHT (*Paris*) AUTO"});
  EXPECT_EQ(q().AutoEnter, 0);
}

TEST_F(QuestionParagraphs, TriesAreTheRoundedNumberAfterTheFirstBlank) {
  // Halves round to even, so 2.5 gives 2 and 3.5 gives 4. Zero and text give 1, but -2 is kept.
  // For "@TRY 5" and the empty line the tries given here are not used, because the later line
  // decides.
  struct Case {
    const char* line;
    int tries;
  } cases[] = {
      {"@TRI 2.5", 2}, {"@TRI 3.5", 4}, {"@TRIES 3", 3}, {"@TRI", 1}, {"@TRI 0", 1},
      {"@TRI X", 1},   {"@TRI -2", -2}, {"@TRY 5", 1},   {"", 1},
  };
  for (const auto& c : cases) {
    // The second tries line shows whether the first one counted: "@TRI X" must give 1 and not 9.
    Analyse({"@READ", c.line, "@TRI 9", "@RIGHT (*x*)"});
    // Only the first tries line counts; a line that is none leaves the later one.
    const int expected = std::string(c.line).starts_with("@TRI") ? c.tries : 9;
    EXPECT_EQ(q().MaxTries, expected) << c.line;
  }
  Analyse({"@READ", "@RIGHT (*x*)"});
  EXPECT_EQ(q().MaxTries, 1);
}

TEST_F(QuestionParagraphs, QuestionTextIsWhatStandsBeforeTheReadLine) {
  // Of the lines before "@READ", the "@GOTO:X" is left out of the question text, while the dot
  // command and the empty line stay in it.
  Analyse({"Line one", "@GOTO:X", ".CLS", "", "@READ (*? *)", "Never shown", "@RIGHT (*x*)",
           "@END"});
  EXPECT_EQ(q().QuestionText, (std::vector<std::string>{"Line one", ".CLS", ""}));
  // The blank after the question mark belongs to the prompt.
  EXPECT_EQ(q().AnswerPrompt, "? ");
  // An empty parameter keeps the prompt; so does a "@READ" line without one.
  Analyse({"@READ (**)", "@RIGHT (*x*)"});
  EXPECT_EQ(q().AnswerPrompt, "? ");
}

TEST_F(QuestionParagraphs, ResponseBlocksRunToTheNextAtLine) {
  // Any "@" line ends a block, even "@GOTO:X", so the line after it belongs to no entry. The two
  // blocks under a bare "@WRONG" are gathered into one table, although a FINAL block stands
  // between them.
  Analyse({"@READ", "@RIGHT (*a*)", "@RIGHT (*b*)", "b one", ".PAU", "@GOTO:X", "not a response",
           "@WRONG (*c*)", "c one", "@WRONG", "other one", "other two", "@WRONG FINAL", "final",
           "@WRONG", "other three", "other four", "@END"});
  ASSERT_EQ(q().RightEntries.size(), 2u);
  // Response numbers count from 1 and include both ends. An entry without responses has a last
  // number one below its first, here 1 and 0.
  EXPECT_EQ(q().RightEntries[0].first_response, 1);
  EXPECT_EQ(q().RightEntries[0].last_response, 0);  // none
  EXPECT_EQ(q().RightEntries[1].first_response, 1);
  EXPECT_EQ(q().RightEntries[1].last_response, 2);
  EXPECT_EQ(q().RightResponses, (std::vector<std::string>{"b one", ".PAU"}));
  EXPECT_EQ(q().WrongResponses, (std::vector<std::string>{"c one"}));
  EXPECT_EQ(q().OtherWrongResponses,
            (std::vector<std::string>{"other one", "other two", "other three", "other four"}));
  EXPECT_EQ(q().FinalResponses, (std::vector<std::string>{"final"}));
}

TEST_F(QuestionParagraphs, AWrongEntryWithoutResponsesIsReportedAndDropped) {
  Analyse({"@READ", "@RIGHT (*x*)", "@WRONG (*London*)", "@WRONG (*Rome*)", "Not Rome.", "@END"});
  EXPECT_EQ(Row(1), "ERROR IN @WRONG");
  EXPECT_EQ(Row(2), "@WRONG (*London*)");
  // The count must be 1 before the first entry is read. Rome has moved into the place of the
  // dropped entry, and its response is number 1.
  ASSERT_EQ(q().wrong_entry_count, 1);
  EXPECT_EQ(q().WrongEntries[0].text, "ROME");
  EXPECT_EQ(q().WrongEntries[0].first_response, 1);
}

TEST_F(QuestionParagraphs, ABankParagraphWithoutEndKeepsItsLastWrongEntry) {
  Analyse({"Question", "@READ", "@RIGHT (*x*)", "yes", "@WRONG (*y*)", "not y"});
  // With no "@END" to close it, the last entry is completed by the end of the lines.
  ASSERT_EQ(q().WrongEntries.size(), 1u);
  EXPECT_EQ(q().WrongResponses, (std::vector<std::string>{"not y"}));
}

TEST_F(QuestionParagraphs, EntriesBeyondTheTablesAreCountedNotStored) {
  std::vector<std::string> lines = {"@READ"};
  // Nine entries of each sort, with one response each, go two past the seven that the tables hold.
  for (int i = 1; i <= 9; ++i) {
    lines.push_back("@RIGHT (*R" + std::to_string(i) + "*)");
    lines.push_back("right " + std::to_string(i));
  }
  for (int i = 1; i <= 9; ++i) {
    lines.push_back("@WRONG (*W" + std::to_string(i) + "*)");
    lines.push_back("wrong " + std::to_string(i));
  }
  Analyse(lines);
  EXPECT_EQ(q().RightEntries.size(), 7u);
  EXPECT_EQ(q().RightResponses.size(), 7u);
  // The count goes on past the table, so it must not be used as a bound for WrongEntries: it says
  // 9 where 7 are stored.
  EXPECT_EQ(q().wrong_entry_count, 9);
  EXPECT_EQ(q().WrongEntries.size(), 7u);
  // The responses of entries that were not stored are dropped with them.
  EXPECT_EQ(q().WrongResponses.back(), "wrong 7");
}

TEST_F(QuestionParagraphs, ResponseTablesStopAtTheirCapacity) {
  std::vector<std::string> lines = {"@READ", "@RIGHT (*a*)"};
  // Six lines more than the 64 that the table of right responses holds.
  for (int i = 1; i <= 70; ++i) lines.push_back("a" + std::to_string(i));
  lines.push_back("@RIGHT (*b*)");
  lines.push_back("b1");
  lines.push_back("@WRONG FINAL");
  for (int i = 1; i <= 40; ++i) lines.push_back("f" + std::to_string(i));
  Analyse(lines);
  ASSERT_EQ(q().RightResponses.size(), 64u);
  EXPECT_EQ(q().RightResponses.back(), "a64");
  EXPECT_EQ(q().RightEntries[0].last_response, 64);
  // The second entry finds the table full: no response lines.
  EXPECT_EQ(q().RightEntries[1].first_response, 65);
  // First 65 and last 64 is again an empty range, so a reader of the range must accept a first
  // number beyond the table.
  EXPECT_EQ(q().RightEntries[1].last_response, 64);
  EXPECT_EQ(q().FinalResponses.size(), 32u);
}

TEST_F(QuestionParagraphs, AStoppedAnalysisSaysWhy) {
  EXPECT_EQ(Analyse({"@RIGHT (*x*)", "@END"}), zel::ParagraphAnalysis::Stopped);
  EXPECT_EQ(Row(1), "");  // the message went with the screen reset
  EXPECT_EQ(Analyse({"@READ", "@WRONG (*x*)", "y", "@END"}), zel::ParagraphAnalysis::Stopped);
  EXPECT_EQ(Row(1), "MISSING @Right");
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
  // Set back, so that the failure expected below can come only from the next analysis.
  state().StatusFlag = zel::kStatusOk;
  EXPECT_EQ(Analyse({"@READ", "@RIGHT (*x*)", "@RIGHT", "@END"}), zel::ParagraphAnalysis::Stopped);
  EXPECT_EQ(Row(2), "MISSING Answer in @RIGHT");
  EXPECT_EQ(state().StatusFlag, zel::kStatusFailed);
}

TEST_F(QuestionParagraphs, CollectingKeepsAtMostTheTableButReadsToTheEnd) {
  Boot("x{ENTER}");
  std::vector<std::string> lines = {"@read (*> *)", "@right (*x*)", "right"};
  for (int i = 0; i < 200; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("@end");
  lines.push_back("after");
  RunParagraph("@BEG", lines);
  // There are 203 lines before "@end", of which the first 128 are kept. Lower-case commands are
  // raised on the way in.
  EXPECT_EQ(q().ParagraphLines.size(), 128u);
  EXPECT_EQ(q().ParagraphLines[0], "@READ (*> *)");
  // Of the 205 script lines "@end" is number 204, so the cursor stands at 205.
  EXPECT_EQ(state().LineCursor, static_cast<int>(lines.size()));  // "after" comes next
  EXPECT_EQ(state().LastRightTry, 1);
}

TEST_F(QuestionParagraphs, TheTryThatWasRightIsLogged) {
  // "a" is wrong and "b" is right on the second of three tries, so "c" is left untyped.
  Boot("a{ENTER}b{ENTER}c{ENTER}");
  RunParagraph("@BEG", {"Q", "@READ", "@TRI 3", "@RIGHT (*b*)", "@END"});
  EXPECT_EQ(state().LastRightTry, 2);
  EXPECT_EQ(state().QuestionsAsked, 1);
  // The log counts from 1: the first question asked is entry 1.
  EXPECT_EQ(state().TryLog[1], 2);
  EXPECT_EQ(q().NoCountFlag, 0);
}

TEST_F(QuestionParagraphs, NoCountAndStoppedParagraphsAreNotLogged) {
  Boot("b{ENTER}");
  RunParagraph("@BEG NOCOUNT", {"@READ", "@RIGHT (*b*)", "@END"});
  // The result of the try is still set; NOCOUNT keeps it out of the log, and the flag is down
  // again after the paragraph.
  EXPECT_EQ(state().LastRightTry, 1);
  EXPECT_EQ(state().QuestionsAsked, 0);
  EXPECT_EQ(q().NoCountFlag, 0);
  // Without a "@RIGHT" entry the analysis stops, so no question is asked and none is counted.
  RunParagraph("@BEG", {"@READ", "@WRONG", "no", "@END"});
  EXPECT_EQ(state().QuestionsAsked, 0);
}

TEST_F(QuestionParagraphs, AQuestionLeftWithEscKeepsTheLastResultAndIsNotLogged) {
  Boot("a{ESC}");
  // A right answer on the single try would give 1, so a 3 afterwards shows that the value was left
  // alone.
  state().LastRightTry = 3;
  state().EscLabel = "OUT";
  RunParagraph("@BEG", {"@READ", "@RIGHT (*b*)", "@END"});
  EXPECT_EQ(state().EscPending, 1);
  EXPECT_EQ(state().LastRightTry, 3);
  EXPECT_EQ(state().QuestionsAsked, 0);
}

TEST_F(QuestionParagraphs, BackspaceFollowsAnAnswerBackOverTheRowEnd) {
  // The answer starts in column 76: the sixth key wraps to the next row, and five
  // Backspaces go back over the row end to column 77.
  Boot("abcdef{BS}{BS}{BS}{BS}{BS}X{ENTER}");
  // The prompt of 75 dashes puts "a" to "e" in columns 76 to 80 and "f" in column 1 of the next
  // row. Five Backspaces leave "a", and X lands in column 77. EXACT makes the case of "aX" count.
  RunParagraph("@BEG", {"@READ (*" + std::string(75, '-') + "*)", "@RIGHT (*aX*) EXACT", "right",
                        "@END"});
  EXPECT_EQ(Row(1), std::string(75, '-') + "aX");
  // The "f" that had wrapped must be blanked as well.
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "right");
  EXPECT_EQ(state().LastRightTry, 1);
}

}  // namespace
}  // namespace zeltest
