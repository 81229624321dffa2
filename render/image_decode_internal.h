// Shared by the image decoders of this folder.
#pragma once

#include <cstdint>
#include <string>

namespace tetrabloom {

// False, with the reason, for an empty image or one beyond kMaxImageDimension or kMaxImageBytes.
bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& error);
// "file larger than 256 MiB", in KiB below 1 MiB.
std::string FileTooLarge(std::uint64_t maxBytes);

}  // namespace tetrabloom
