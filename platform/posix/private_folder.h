// Folders of the user's own that no other user can put files into: for the instance lock and for
// what the program keeps between runs.
#pragma once

#include <string>

namespace tetrabloom {

// The variable's value when it is an absolute path, else null.
const char* AbsoluteEnv(const char* name);

// $XDG_CACHE_HOME/tetrabloom, else $HOME/.cache/tetrabloom (made with mode 0700 when missing,
// not checked); empty when neither variable is an absolute path.
std::string UserCacheFolder();

// A descriptor of the folder when it is ours and writable by us alone (exactly0700: mode 0700),
// else -1 with why not. noFollow refuses a symbolic link in the last component.
int OpenPrivateFolder(const std::string& path, bool noFollow, bool exactly0700, std::string& why);

// Makes a folder of ours with mode 0700 when it is missing; umask must not widen or narrow it.
void MakeFolder(const std::string& path);

}  // namespace tetrabloom
