/*
 * Classifies a locale's codeset name as Shift-JIS or UTF-8 by normalising its spelling first.
 */
#include "platform/text_encoding.h"

namespace tetrabloom {

TextEncoding EncodingForCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    // For example, "shift_jis" becomes "SHIFTJIS" and "cp932" becomes "CP932".
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const char* sjis : {"SHIFTJIS", "SJIS", "CSSHIFTJIS", "CP932", "MS932", "WINDOWS31J",
                           "CSWINDOWS31J", "IBM932"}) {
    if (name == sjis) return TextEncoding::kShiftJis;
  }
  return TextEncoding::kUtf8;
}

}  // namespace tetrabloom
