// Where the running program lies, for finding what is installed beside it
// (the video module, the music module) from its own bin folder, so that a
// moved installation still finds its parts.
#pragma once

#include <string>

namespace td {

// The running program's folder with a slash at the end; empty if the
// system does not say (/proc not mounted).
std::string ProgramFolder();

}  // namespace td
