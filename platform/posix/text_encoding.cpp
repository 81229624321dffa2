#include "platform/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>

namespace tetrabloom {
namespace {

iconv_t OpenShiftJisConverter() {
  // CP932 first, the Shift-JIS that Japanese consoles use; plain Shift_JIS gives the same bytes
  // for every character our texts use.
  for (const char* target : {"CP932", "SHIFT_JIS"}) {
    iconv_t converter = iconv_open(target, "UTF-8");
    if (converter != reinterpret_cast<iconv_t>(-1)) return converter;
  }
  return nullptr;
}

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

TextEncoding EncodingOfUserLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return TextEncoding::kUtf8;
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr ? TextEncoding::kUtf8 : EncodingForCodeset(codeset);
}

TextEncoder::TextEncoder(TextEncoding encoding) : target_(encoding) {
  if (encoding == TextEncoding::kShiftJis) converter_ = OpenShiftJisConverter();
}

TextEncoder::~TextEncoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

std::string TextEncoder::Encode(std::string_view utf8) const {
  if (converter_ == nullptr) return std::string(utf8);
  const auto converter = static_cast<iconv_t>(converter_);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);

  // Shift-JIS never needs more bytes than UTF-8 for the same text.
  std::string encoded(utf8.size(), '\0');
  std::size_t used = 0;
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* out = encoded.data() + used;
    std::size_t outLeft = encoded.size() - used;
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    used = encoded.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      encoded.resize(encoded.size() * 2 + 16);
      continue;
    }
    // EILSEQ or EINVAL: replace the character (or the stray byte) and go on.
    std::size_t skip = Utf8SequenceLength(static_cast<unsigned char>(*in));
    std::size_t n = 1;
    while (n < skip && n < inLeft && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
    in += n;
    inLeft -= n;
    if (used == encoded.size()) encoded.resize(encoded.size() * 2 + 16);
    encoded[used++] = '?';
  }
  encoded.resize(used);
  return encoded;
}

}  // namespace tetrabloom
