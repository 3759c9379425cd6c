// The programs' command lines. The demo, like the original, takes no
// arguments and runs as it did with any but --help and --version, which a
// packaged program is expected to answer (help2man reads both to make the
// man pages, so the pages cannot drift from them).
#pragma once

#include <string>

namespace td {

enum class CommandLine { Run, Help, Version };

// Called by the demo's main before anything starts: --help or --version as
// the first argument; anything else, or nothing, runs the demo.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The demo's --help, laid out for help2man: usage, paragraphs, options.
std::string HelpText();

// Either program's --version: its name and the release, then the licence.
// Ends without a line end.
std::string VersionText(const char* program);

}  // namespace td
