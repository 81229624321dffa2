// Numbers in text that read the same whatever the user's locale.
#pragma once

namespace tetrabloom {

// strtod in the "C" locale: leading blanks, a sign, decimal or hexadecimal digits with a full
// stop, an exponent, "inf" or "nan". *end points past the last character taken (at text when
// none was). Thread-safe; never touches the process's locale.
double ParseDoubleInCLocale(const char* text, const char** end);

}  // namespace tetrabloom
