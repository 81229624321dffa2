#include "platform/number_text.h"

#include <locale.h>
#include <stdlib.h>

namespace tetrabloom {
namespace {

locale_t CLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

double ParseDoubleInCLocale(const char* text, const char** end) {
  char* stop = nullptr;
  const locale_t c = CLocale();
  // Without a locale object (no memory at the first call) the process's locale is the best left.
  const double value = c ? ::strtod_l(text, &stop, c) : ::strtod(text, &stop);
  *end = stop;
  return value;
}

}  // namespace tetrabloom
