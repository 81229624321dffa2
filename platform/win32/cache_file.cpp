#include "platform/cache_file.h"

namespace tetrabloom {

// No cache files on Windows: its GL drivers keep compiled programs of their own.
bool CacheFilesKept() {
  return false;
}

bool ReadCacheFile(std::string_view, std::size_t, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  return false;
}

bool WriteCacheFile(std::string_view, const std::vector<std::uint8_t>&) {
  return false;
}

}  // namespace tetrabloom
