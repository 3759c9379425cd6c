// The song source: a text file in the way a tracker shows a module.
//
//   title "name"                      up to 20 characters
//   instrument 01 tone "bass" key=value ...
//                                     slot 01..1F (hex), kind tone|kick|noise,
//                                     then the recipe's fields (see synth.h)
//   order 00 01 02 ...                pattern numbers; lines append
//   pattern 00                        then exactly 64 rows:
//   00 | C-2 01 F06 | --- .. ... | ... | ...
//                                     row number (decimal), then per channel
//                                     note (C-1..B-3, C#2, ---), instrument
//                                     (hex, ..) and effect (hex, ...)
// A '#' that starts a word comments out the rest of the line.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "mod_file.h"
#include "synth.h"

namespace td::music {

// A parse error; what() names the line.
struct SongError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Song {
  std::string title;
  std::map<int, Recipe> instruments;  // by slot 1..31
  std::vector<int> orders;
  std::vector<Pattern> patterns;      // numbered from 0, no gaps
};

// Parses song text. Throws SongError on any malformed line, a pattern
// without its 64 rows, a pattern number out of sequence, an unknown recipe
// field, or a cell that names an instrument the song does not define.
Song ParseSong(const std::string& text);

// Parses a tracker note name ("C-1".."B-3", "C#2") to 1..36; "---" is 0.
// Returns -1 for anything else.
int ParseNote(const std::string& text);

// Synthesises the instruments and assembles the module (restart byte 0).
Module BuildModule(const Song& song);

}  // namespace td::music
