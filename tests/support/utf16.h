// UTF-16 file contents written unit by unit, so tests can hold lone surrogates and odd bytes.
#pragma once

#include <string>

namespace tetrabloom::test_support {

// The UTF-16LE bytes of text with a byte order mark in front.
std::string Utf16LeWithBom(const std::u16string& text);

}  // namespace tetrabloom::test_support
