// The now-playing line of a running instant messenger: a UTF-16LE status text sent to its window
// (class "MsnMsgrUIManager") with the identifier 0x547. docs/messenger.md has the X11 delivery.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tetrabloom {

inline constexpr std::uint32_t kMessengerIdentifier = 0x547;
inline constexpr std::string_view kMessengerWindowClass = "MsnMsgrUIManager";

// "\0<category>\0<enabled>\0{0} - {1}\0<first>\0<second>\0\0\0", each \0 the two characters
// backslash and zero, as UTF-16LE followed by a NUL and one more zero character (texts UTF-8).
std::vector<std::uint8_t> BuildMessengerPayload(std::string_view category, std::int32_t enabled,
                                                std::string_view first, std::string_view second);

// Sends the status; nothing happens when no messenger window exists. Main thread.
void SendMessengerStatus(std::string_view category, std::int32_t enabled, std::string_view first,
                         std::string_view second);

// At start: mode 1 announces the program and its maker, mode 2 the title; others nothing.
void AnnounceMessengerStatus(std::int32_t messengerMode);
// At exit: the clearing message for every mode above 0.
void ClearMessengerStatus(std::int32_t messengerMode);

}  // namespace tetrabloom
