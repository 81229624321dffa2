// Paths as UTF-8 text (std::filesystem would read them in the ANSI code page on Windows): what
// separates folders and what makes a path absolute on the system built for.
#pragma once

#include <cstddef>
#include <string_view>

namespace tetrabloom {

#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

constexpr bool IsPathSeparator(char c) {
  return kPathSeparators.find(c) != std::string_view::npos;
}

// A leading separator; on Windows also a drive, relative or not ("C:x").
constexpr bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsPathSeparator(path.front())) return true;
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return true;
#endif
  return false;
}

// The last separator's index; npos for a bare name.
constexpr std::size_t LastPathSeparator(std::string_view path) {
  return path.find_last_of(kPathSeparators);
}

}  // namespace tetrabloom
