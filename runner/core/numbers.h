// Numbers as the runner reads them from script text and prints them.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// The value of the leading decimal number of a text: blanks skipped, an optional sign,
// digits with an optional decimal point and an optional exponent ("E" or "D"); reading
// stops at the first character that cannot continue the number. 0 when there is none.
double NumericValue(std::string_view text);

// A value rounded to the nearest whole number, halves to the even neighbour, held in
// 16 bits; outside -32768..32767 it is a run-time failure (overflow).
int RoundedInteger(double value);

// NumericValue of the text, rounded as above.
int RoundedValue(std::string_view text);

// The text of a number joined with other text: a leading blank when it is not
// negative (a minus sign when it is), no trailing blank. Whole numbers have no decimal
// point; other values are single precision and show at most 7 significant digits, no
// trailing zeros and no 0 before the decimal point below 1; values below .01 or from
// 10 000 000 on take the exponent form (1E-03, 1.234568E+07).
std::string NumberText(double value);

// A number printed as part of a line: its text followed by one blank.
std::string PrintedNumber(double value);

}  // namespace zel
