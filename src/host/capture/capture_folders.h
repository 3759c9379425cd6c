// Where the window's captures go. Started from a terminal in a folder the
// user can write, the current directory, as DOS emulators do; started from
// a launcher (no terminal, the current directory the data folder, often not
// writable and hidden), the user's pictures and videos folders of the XDG
// user-dirs convention (~/.config/user-dirs.dirs, as `xdg-user-dir
// PICTURES` and `VIDEOS` answer), else ~/Pictures and ~/Videos.
// Screenshots go to the pictures folder; sound and video recordings, which
// are often made together, to the videos folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace td::capture {

struct CaptureFolders {
  std::string pictures;
  std::string recordings;
};

// What the choice depends on, as the process found it.
struct CaptureStart {
  bool currentWritable = true;  // the current directory can be written
  bool terminal = true;         // standard input, output or error is a terminal
  std::string home;             // $HOME (or the password entry's); empty: none
  // The contents of user-dirs.dirs; none when it could not be read.
  std::optional<std::string> userDirs;
};

// The folders for a start; with no home to find the user's folders in, the
// current directory.
CaptureFolders ChooseCaptureFolders(const CaptureStart& start);

// The folder that user-dirs.dirs gives for `key` ("XDG_PICTURES_DIR"):
// a line KEY="$HOME/..." or KEY="/...", read as the convention defines it
// (the file is a shell fragment, but nothing in it is run). None when the
// key is missing or its value is neither form.
std::optional<std::string> UserDir(std::string_view userDirs, std::string_view key,
                                   const std::string& home);

// This process's start: the current directory, standard streams, $HOME and
// $XDG_CONFIG_HOME/user-dirs.dirs (by default ~/.config/user-dirs.dirs).
// Called by main once, before the window opens.
CaptureStart FindCaptureStart();

}  // namespace td::capture
