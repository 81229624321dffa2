#include "platform/text_encoding.h"

#include <windows.h>

#include <cstdint>

namespace tetrabloom {
namespace {

constexpr UINT kShiftJisCodePage = 932;

// Marks a TextEncoder that converts; the conversion itself needs no state.
int shiftJisConverter;

// Appends the UTF-16 form of utf8 to wide; a malformed sequence (stray byte, overlong form,
// surrogate, cut-off character) becomes one '?', as the byte and the continuation bytes after it
// that its lead promised.
void DecodeUtf8(std::string_view utf8, std::wstring& wide) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      wide += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    std::uint32_t code = lead & (0x7F >> length);
    while (n < length && i + n < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) {
      code = code << 6 | (static_cast<unsigned char>(utf8[i + n]) & 0x3F);
      ++n;
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = length > 1 && n == length && lead <= 0xF4 && code >= kSmallest[length] &&
                       code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    i += n;
    if (!valid) {
      wide += L'?';
    } else if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
  }
}

}  // namespace

// Code page 932 is what the program writes. A console set to UTF-8 (chcp 65001, the terminal's
// UTF-8 setting) would show those bytes as noise, so there it gets UTF-8; a pipe or a file always
// gets code page 932.
TextEncoding EncodingOfUserLocale() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) &&
      GetConsoleOutputCP() == CP_UTF8) {
    return TextEncoding::kUtf8;
  }
  return TextEncoding::kShiftJis;
}

TextEncoder::TextEncoder(TextEncoding encoding) : target_(encoding) {
  if (encoding == TextEncoding::kShiftJis && IsValidCodePage(kShiftJisCodePage)) {
    converter_ = &shiftJisConverter;
  }
}

TextEncoder::~TextEncoder() = default;

std::string TextEncoder::Encode(std::string_view utf8) const {
  if (converter_ == nullptr || utf8.empty()) return std::string(utf8);
  std::wstring wide;
  wide.reserve(utf8.size());
  DecodeUtf8(utf8, wide);
  const int size = static_cast<int>(wide.size());
  // No best fit: a character without a code page 932 form becomes '?', not a look-alike.
  const int n = WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                    nullptr, 0, "?", nullptr);
  std::string encoded(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, encoded.data(), n,
                      "?", nullptr);
  return encoded;
}

}  // namespace tetrabloom
