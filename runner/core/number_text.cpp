/*
 * Narrows the value to single precision and formats its magnitude apart from the sign, so that 0.5
 * becomes " .5" and -0.5 becomes "-.5".
 */
#include "runner/core/number_text.h"

#include <cmath>
#include <cstdio>

namespace zel {

std::string NumberText(double value) {
  const float single = static_cast<float>(value);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(std::fabs(single)));
  std::string text = digits;
  if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  return (single < 0 ? "-" : " ") + text;
}

std::string PrintedNumber(double value) { return NumberText(value) + " "; }

}  // namespace zel
