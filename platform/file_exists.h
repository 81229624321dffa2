// Whether a directory entry of a name exists, as a file search for that exact name would tell.
#pragma once

#include <string>

namespace tetrabloom {

// True for any kind of entry (file, directory, link, even a dangling one).
bool DirectoryEntryExists(const std::string& path);

}  // namespace tetrabloom
