/*
 * Builds the messenger's status payload and sends it by copy data. The texts are joined with
 * literal backslash-zero separators as UTF-8, turned into UTF-16LE code unit by code unit, and
 * ended with four zero bytes. AnnounceMessengerStatus and ClearMessengerStatus choose the texts
 * from the mode.
 */
#include "saver/messenger.h"

#include <string>

#include "platform/window.h"

namespace tetrabloom {

namespace {

// Each unit is written low byte first; a code point from 0x10000 up becomes a surrogate pair, so
// U+1F600 leaves 0xF600 and gives D83D then DE00.
void AppendUtf16(std::vector<std::uint8_t>& out, char32_t c) {
  auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xff));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  if (c >= 0x10000) {
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3ff));
  } else {
    unit(c);
  }
}

// Our texts are well-formed UTF-8; a stray byte is taken as Latin-1.
void AppendUtf8AsUtf16(std::vector<std::uint8_t>& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or 0xF8 and above gives 0.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A bad lead byte, or a sequence running past the end, is written as one unit of the byte's
    // own value.
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      AppendUtf16(out, b);
      ++i;
      continue;
    }
    // 0x7f >> length keeps the lead byte's payload bits: 0x1f for 2, 0x0f for 3, 0x07 for 4; the
    // continuation bytes add six bits each, unchecked.
    char32_t c = length == 1 ? b : b & (0x7f >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    AppendUtf16(out, c);
    i += static_cast<std::size_t>(length);
  }
}

}  // namespace

std::vector<std::uint8_t> BuildMessengerPayload(std::string_view category, std::int32_t enabled,
                                                std::string_view first, std::string_view second) {
  // In this literal "\\0" is a backslash and a zero character, not a NUL.
  const std::string text = "\\0" + std::string(category) + "\\0" + std::to_string(enabled) +
                           "\\0{0} - {1}\\0" + std::string(first) + "\\0" + std::string(second) +
                           "\\0\\0\\0";
  std::vector<std::uint8_t> payload;
  AppendUtf8AsUtf16(payload, text);
  // Four zero bytes are two UTF-16 zero units.
  payload.insert(payload.end(), 4, 0);  // the NUL and one more zero character
  return payload;
}

void SendMessengerStatus(std::string_view category, std::int32_t enabled, std::string_view first,
                         std::string_view second) {
  SendCopyData(kMessengerWindowClass, kMessengerIdentifier,
               BuildMessengerPayload(category, enabled, first, second));
}

void AnnounceMessengerStatus(std::int32_t messengerMode) {
  if (messengerMode == 1) {
    SendMessengerStatus("Games", 1, "Tetrabloom", "Fernwhistle");
  } else if (messengerMode == 2) {
    SendMessengerStatus("Games", 1, "…永遠に三角…", "");
  }
}

void ClearMessengerStatus(std::int32_t messengerMode) {
  // Every positive mode, not only 1 and 2, sends the clearing status with enabled 0.
  if (messengerMode > 0) SendMessengerStatus("Music", 0, "", "");
}

}  // namespace tetrabloom
