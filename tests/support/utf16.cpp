/*
 * Writes each UTF-16 unit low byte first after the FF FE mark, without checking surrogate pairing.
 */
#include "tests/support/utf16.h"

namespace tetrabloom::test_support {

std::string Utf16LeWithBom(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

}  // namespace tetrabloom::test_support
