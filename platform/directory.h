// Names in a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tetrabloom {

// Every entry's name in directory (files, directories and anything else; "." and ".." left
// out), in the order the file system gives them. False, with names empty, when the directory
// cannot be read.
bool ListDirectory(std::string_view directory, std::vector<std::string>& names);

}  // namespace tetrabloom
