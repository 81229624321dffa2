#include "platform/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace tetrabloom {
namespace {

bool IsCBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

_locale_t CLocale() {
  static const _locale_t locale = _create_locale(LC_ALL, "C");
  return locale;
}

// What strtod gives for a number beyond a double's range: HUGE_VAL, or a value at most DBL_MIN,
// with the sign. The C library reads decimal text; for hexadecimal text the sign of the binary
// exponent tells the two apart.
double OutOfRangeValue(const char* text, std::size_t length, bool hex, bool negative) {
  const std::string copy(text, length);
  if (hex) {
    const std::size_t p = copy.find_first_of("pP");
    const bool tiny = p != std::string::npos && p + 1 < copy.size() && copy[p + 1] == '-';
    const double magnitude = tiny ? 0.0 : HUGE_VAL;
    return negative ? -magnitude : magnitude;
  }
  const _locale_t c = CLocale();
  return c != nullptr ? _strtod_l(copy.c_str(), nullptr, c) : strtod(copy.c_str(), nullptr);
}

}  // namespace

// The system C library of older Windows reads neither hexadecimal numbers nor "inf" and "nan";
// std::from_chars reads both in every locale and rounds correctly. It takes no blanks, no '+' and
// no "0x", so those are read here.
double ParseDoubleInCLocale(const char* text, const char** end) {
  const char* p = text;
  while (IsCBlank(*p)) ++p;
  const char* const signStart = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* const last = p + std::strlen(p);

  double value = 0;
  // from_chars would take a second sign.
  std::from_chars_result result{p, std::errc::invalid_argument};
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                   (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])));
  if (hex) {
    result = std::from_chars(p + 2, last, value, std::chars_format::hex);
  } else if (*p != '-') {
    result = std::from_chars(p, last, value, std::chars_format::general);
  }
  if (result.ec == std::errc::invalid_argument) {
    *end = text;
    return 0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    *end = result.ptr;
    return OutOfRangeValue(signStart, static_cast<std::size_t>(result.ptr - signStart), hex,
                           negative);
  }
  *end = result.ptr;
  return negative ? -value : value;
}

}  // namespace tetrabloom
