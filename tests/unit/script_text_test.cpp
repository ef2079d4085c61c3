/*
 * Checks how script text is read: which part of a line is literal, and how the "(." codes in it
 * are replaced. The first tests call the two literal functions on plain strings. The InlineCodes
 * tests need a booted state instead: they put a line into CurrentLine, run InlinePass over it and
 * compare what is left there, in places with StatusFlag too.
 */
#include "runner/core/script_text.h"

#include <gtest/gtest.h>

#include "runner/core/failure.h"
#include "runner/text/inline_markup.h"
#include "runner/text/text_output.h"
#include "support/runner_fixture.h"

namespace zel {
namespace {

TEST(UpcaseOutsideLiteral, KeepsTheLiteralParameter) {
  struct Case {
    const char* line;
    const char* upcased;
  } cases[] = {
      {".pau (*Go on*)", ".PAU (*Go on*)"},
      {".pau (*Go on", ".PAU (*Go on"},        // without "*)" the rest keeps its case
      {"@cha (*lesson2*) more", "@CHA (*lesson2*) MORE"},
      {"plain text é", "PLAIN TEXT é"},        // only a to z change
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    UpcaseOutsideLiteral(line);
    EXPECT_EQ(line, c.upcased);
  }
}

TEST(LiteralParameter, IsTheTextBetweenTheMarkers) {
  EXPECT_EQ(LiteralParameterOf(".CEN (*Hello*)"), "Hello");
  EXPECT_EQ(LiteralParameterOf(".CEN (*to the end"), "to the end");
  EXPECT_EQ(LiteralParameterOf(".CEN no marker"), "");
  EXPECT_EQ(LiteralParameterOf(".CEN (**)"), "");
  // A "*)" that stands before the "(*" is a failure, while a line that lacks either marker is not.
  EXPECT_THROW(LiteralParameterOf(".CEN *) before (*"), RunFailure);
}

class InlineCodes : public zeltest::RunnerFixture {
 protected:
  void SetUp() override { Boot(); }
  std::string Pass(const std::string& line) {
    state().CurrentLine = line;
    // A pass can leave codes or create new ones, so passes go on until no "(." is left. A code
    // that cannot be read, such as "(.INF2)", stays in the line, and then only StatusFlag ends the
    // loop.
    while (state().CurrentLine.find("(.") != std::string::npos) {
      InlinePass(state());
      if (state().StatusFlag != kStatusOk) break;
    }
    return state().CurrentLine;
  }
};

TEST_F(InlineCodes, ReplaceAnswersCharactersAndFields) {
  state().LastAnswer = "Paris";
  state().InfoField[2] = "Maria";
  state().InfoFieldSet[2] = 1;
  EXPECT_EQ(Pass("The capital is (.)."), "The capital is Paris.");
  EXPECT_EQ(Pass("Hello (.INF 2)!"), "Hello Maria!");
  EXPECT_EQ(Pass("(.chr 65)(.CHR 3)"), "A\x03");
  EXPECT_EQ(Pass("(.INF2) stays"), "(.INF2) stays");
  EXPECT_EQ(Pass("unset (.INF 5) field"), "unset  field");
  // 40 is the code of "(", so the first replacement leaves "(.CHR 66)", which the next one turns
  // into "B".
  EXPECT_EQ(Pass("(.CHR 40).CHR 66)"), "B");  // a character can make the next code
  EXPECT_EQ(Pass("(.INF 11) right"), " 0 right");
}

TEST_F(InlineCodes, ACharacterCodeIsRoundedBeforeItsRangeIsChecked) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const Case cases[] = {
      {"[(.CHR -0.5)]", std::string("[\0]", 3)},  // -0.5 rounds to 0: halves go to the even one
      {"[(.CHR 65.5)]", "[B]"},
      {"[(.CHR 66.5)]", "[B]"},
      {"[(.CHR 255.5)]", "[(.CHR 255.5)]"},  // 256
      {"[(.CHR -0.6)]", "[(.CHR -0.6)]"},    // -1
      {"[(.CHR 99999)]", "[(.CHR 99999)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Pass(c.line), c.shown);
  }
}

TEST_F(InlineCodes, AReplacementHoldingItsOwnCodeEnds) {
  // The answer holds its own code twice, so every replacement leaves more to replace and only the
  // failed status ends Pass.
  state().LastAnswer = "(.)(.)";
  std::string line = Pass("x (.)");
  EXPECT_EQ(state().StatusFlag, kStatusFailed);
  EXPECT_NE(line.find("(.)"), std::string::npos);
  state().InfoField[1] = "again (.INF 1)";
  state().InfoFieldSet[1] = 1;
  state().CurrentLine = "(.INF 1)";
  PrintTextLine(state());  // prints without looping forever
  EXPECT_NE(Row(1).find("again"), std::string::npos);
}

}  // namespace
}  // namespace zel
