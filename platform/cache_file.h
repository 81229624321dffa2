// Files the program keeps between runs only to start sooner, in the user's cache folder: each is a
// copy of something the program can make again, so a failure here costs time, never a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tetrabloom {

// Whether this system keeps cache files at all (Windows does not).
bool CacheFilesKept();

// The bytes of the cache file `name` (a plain file name) when it is a regular file of this user,
// at most maxBytes, in a cache folder that only the user can write to; false otherwise, with
// bytes empty. Windows keeps no cache files.
bool ReadCacheFile(std::string_view name, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Replaces the cache file `name` as a whole: a new file of mode 0600 renamed over it, so neither
// a link at that name nor a reader at the same time sees a part. False when it cannot.
bool WriteCacheFile(std::string_view name, const std::vector<std::uint8_t>& bytes);

}  // namespace tetrabloom
