/*
 * Lists a folder's entry names in readdir's order, without "." and "..", an empty path meaning the
 * current folder; a folder that cannot be opened gives false with names empty.
 */
#include "platform/directory.h"

#include <dirent.h>

#include <cstring>

namespace tetrabloom {

bool ListDirectory(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  const std::string path(directory.empty() ? std::string_view(".") : directory);
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

}  // namespace tetrabloom
