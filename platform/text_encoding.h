// Output text in the encoding the console expects: UTF-8, or Shift-JIS where the locale says so.
#pragma once

#include <string>
#include <string_view>

namespace tetrabloom {

enum class TextEncoding { kUtf8, kShiftJis };

// kShiftJis for the Shift-JIS family (Shift_JIS, SJIS, CP932, Windows-31J, MS932), matched
// without regard to case, '-' or '_'; kUtf8 for everything else.
TextEncoding EncodingForCodeset(std::string_view codeset);

// Adopts the user's LC_CTYPE (setlocale(LC_CTYPE, "")) and classifies its codeset. Touches no
// other category, so number formatting keeps the "C" conventions.
TextEncoding EncodingOfUserLocale();

// Converts UTF-8 text to the chosen encoding. Not thread-safe: one converter, one thread.
class TextEncoder {
 public:
  // Falls back to UTF-8 output when the system has no Shift-JIS converter.
  explicit TextEncoder(TextEncoding encoding);
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  // The encoding actually written.
  TextEncoding Encoding() const { return converter_ == nullptr ? TextEncoding::kUtf8 : target_; }

  // A character the target cannot hold becomes '?'; so does a malformed UTF-8 byte.
  std::string Encode(std::string_view utf8) const;

 private:
  TextEncoding target_;
  void* converter_ = nullptr;  // iconv_t, kept out of this header
};

}  // namespace tetrabloom
