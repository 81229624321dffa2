// Result codes of the creation steps (scene, window, renderer): 32-bit HRESULT values, 0 for
// success and negative for failure. The screensaver's entry point maps them to exit codes.
#pragma once

#include <cstdint>

namespace tetrabloom {

using Result = std::int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kFail = static_cast<Result>(0x80004005u);         // E_FAIL
inline constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);  // E_OUTOFMEMORY
inline constexpr Result kInvalidArg = static_cast<Result>(0x80070057u);   // E_INVALIDARG

inline constexpr bool Failed(Result result) {
  return result < 0;
}

}  // namespace tetrabloom
