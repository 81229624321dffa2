// Whether a directory entry of a name exists.
#pragma once

#include <string>

namespace tetrabloom {

// True for any kind of entry (file, directory, link, even a dangling one).
bool DirectoryEntryExists(const std::string& path);

}  // namespace tetrabloom
