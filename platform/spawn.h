// Starting another program.
#pragma once

#include <string>
#include <vector>

namespace tetrabloom {

// Starts program (searched on PATH) with args, without a shell and without waiting for it. The
// system reaps it when it ends, so no zombie is left; from the first call on, this process
// cannot wait for its children. false with the reason in error when it cannot be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string& error);

// Opens file in the user's editor without waiting: xdg-open on Linux, the shell's "edit" verb on
// Windows. false with the reason in error.
bool OpenFileForEditing(const std::string& file, std::string& error);

}  // namespace tetrabloom
