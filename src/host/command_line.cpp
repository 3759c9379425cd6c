/*
 * Decides from the first argument whether the demo runs or only prints a text, and builds the two
 * texts. Nothing is printed here: the caller writes the returned strings and picks the exit code.
 */
#include "host/command_line.h"

#include <string_view>

#include "host/version.h"

namespace td {

// Only argv[1] is looked at, and only whole words match: --help after another argument, or
// --helpme, still runs the demo. With argc below 2 argv is not read at all.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  if (argc < 2) return CommandLine::Run;
  const std::string_view first = argv[1];
  if (first == "--help") return CommandLine::Help;
  if (first == "--version") return CommandLine::Version;
  return CommandLine::Run;
}

std::string HelpText() {
  return "Usage: talldrifter [--help | --version]\n"
         "\n"
         "Runs the early-1990s VGA demo Part1: TallDrifter: a title picture, then a\n"
         "sine-wave scroller, with music. Run it in the folder that holds ZEPSND.MOD.\n"
         "\n"
         "In the terminal (or in the window, when started without one): press the\n"
         "letter of a sound device, type a mix rate from 5000 to 14000 and Enter.\n"
         "In the window: Esc leaves the title, Esc again ends the demo; Alt+Enter\n"
         "fullscreen; Ctrl+F5 screenshot, Ctrl+F6 sound, Ctrl+F7 video.\n"
         "\n"
         "Options:\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Any other argument is ignored: the demo runs as without one.\n";
}

std::string VersionText(const char* program) {
  // Starting from a std::string makes each + join text; program must not be null.
  return std::string(program) + " " + kVersion +
         "\n"
         "Copyright (c) 2026 The TallDrifter port's authors. The port's code, music\n"
         "and pictures are under the MIT licence; the libraries and the font keep\n"
         "their own licences, which the README's credits name.";
}

}  // namespace td
