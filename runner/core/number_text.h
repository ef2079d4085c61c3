// Numbers as the runner prints them and turns them into text.
#pragma once

#include <string>

namespace zel {

// The text of a number joined with other text: a leading blank when it is not
// negative (a minus sign when it is), no trailing blank. Whole numbers have no decimal
// point; other values show at most 7 significant digits, no trailing zeros and no 0
// before the decimal point below 1.
std::string NumberText(double value);

// A number printed as part of a line: its text followed by one blank.
std::string PrintedNumber(double value);

}  // namespace zel
