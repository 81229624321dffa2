/*
 * True when anything sits at path, a dangling link included (lstat).
 */
#include "platform/file_exists.h"

#include <sys/stat.h>

namespace tetrabloom {

bool DirectoryEntryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

}  // namespace tetrabloom
