/*
 * Checks, from tables of cases, how text is read as a number, how a number is rounded to a 16-bit
 * integer or refused with a RunFailure, and how it is written back as text.
 */
#include "runner/core/numbers.h"

#include <gtest/gtest.h>

#include "runner/core/failure.h"

namespace zel {
namespace {

// Reading stops at the first character that cannot continue the number: "12,5" gives 12 and "2e"
// gives 2, while text with no leading number gives 0.
TEST(NumericValue, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12,5", 12},   {" 7 (*", 7},  {"ab", 0},       {"", 0},        {"14,1", 14},
      {"2.5", 2.5},   {"-3.25x", -3.25}, {"+4", 4},   {"  .5", 0.5},  {"1E3", 1000},
      {"2e", 2},      {"-", 0},      {"3.", 3},       {"1.5.6", 1.5}, {"1E-2", 0.01},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(RoundedInteger, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int rounded;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49, 0}, {1.51, 2},
               {32767.4, 32767}, {-32768.4, -32768}};
  for (const auto& c : cases) EXPECT_EQ(RoundedInteger(c.value), c.rounded) << c.value;
}

TEST(RoundedInteger, ValuesOutsideSixteenBitsOverflow) {
  // The limit applies after rounding: 32767.5 ties to the even 32768 and overflows, whereas
  // 32767.4 still fits.
  for (double v : {32767.5, 32768.0, -32768.6, 1e10, NumericValue("9E999999")}) {
    try {
      RoundedInteger(v);
      ADD_FAILURE() << v << " did not fail";
    } catch (const RunFailure& f) {
      EXPECT_EQ(f.number(), failure::kOverflow);
    }
  }
}

// A blank stands in for the plus sign, and seven significant digits are kept, so 12345678 prints
// as 1.234568E+07.
TEST(NumberText, PrintsAsThePcDoes) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0"},           {53, " 53"},           {-7, "-7"},          {80, " 80"},
      {0.5, " .5"},        {-0.25, "-.25"},       {1.0 / 3, " .3333333"}, {2.0 / 3, " .6666667"},
      {66.66666, " 66.66666"}, {0.390625, " .390625"}, {100.1, " 100.1"}, {123456.7, " 123456.7"},
      {1234567, " 1234567"}, {1e7, " 1E+07"},     {12345678, " 1.234568E+07"}, {0.001, " 1E-03"},
      {0.0123, " .0123"}, {0.00123, " 1.23E-03"}, {0.01, " .01"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, PrintedNumbersEndInABlank) {
  EXPECT_EQ(PrintedNumber(53), " 53 ");
  EXPECT_EQ(PrintedNumber(-1), "-1 ");
}

}  // namespace
}  // namespace zel
