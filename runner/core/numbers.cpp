#include "runner/core/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runner/core/failure.h"

namespace zel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The exponent form: up to 7 significant digits in the mantissa, trailing zeros cut,
// a signed exponent of at least two digits.
std::string ExponentForm(float magnitude) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6E", static_cast<double>(magnitude));
  std::string text = buffer;
  std::size_t e = text.find('E');
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + exponent;
}

}  // namespace

double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) number += text[i++], digits = true;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsDigit(text[i])) number += text[i++], digits = true;
  }
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "E";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponent_digits = false;
    while (j < text.size() && IsDigit(text[j]) && exponent.size() < 8) {
      exponent += text[j++];
      exponent_digits = true;
    }
    if (exponent_digits) number += exponent;
  }
  // A value too large for a double stays as large as one can be, so that turning it
  // into a whole number reports the overflow.
  double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
  return value;
}

int RoundedInteger(double value) {
  double rounded = std::nearbyint(value);  // the default rounding sends halves to even
  if (!(rounded >= -32768 && rounded <= 32767)) throw RunFailure(failure::kOverflow);
  return static_cast<int>(rounded);
}

int RoundedValue(std::string_view text) { return RoundedInteger(NumericValue(text)); }

std::string NumberText(double value) {
  const float single = static_cast<float>(value);
  const float magnitude = std::fabs(single);
  std::string text;
  if (magnitude == 0) {
    text = "0";
  } else if (magnitude >= 0.01f && magnitude < 1e7f) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(magnitude));
    text = buffer;
    if (text.find('E') != std::string::npos) text = ExponentForm(magnitude);
    if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  } else {
    text = ExponentForm(magnitude);
  }
  return (single < 0 ? "-" : " ") + text;
}

std::string PrintedNumber(double value) { return NumberText(value) + " "; }

}  // namespace zel
