// Renders a module through libxmp the way the program's player mixes it:
// mono, at a given mix rate, with the tag read as ProTracker ("M!K!").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace td::music {

struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Render {
  std::vector<int16_t> pcm;        // mono, 16-bit
  int rate = 0;
  std::vector<int> positions;      // order position of each played frame
  bool looped = false;             // true if the pass ended by a loop back
  int loopPosition = -1;          // position of the first frame after the loop
  std::string type;                // libxmp's name for the format it detected
};

// Plays `module` (a file image) once through, until libxmp reports the
// first loop, and `extraSeconds` beyond it. Throws RenderError if libxmp
// cannot load it or the pass takes longer than `maxSeconds`.
Render RenderPass(std::vector<uint8_t> module, int rate, double extraSeconds = 0.0,
                  double maxSeconds = 600.0);

// Writes 16-bit mono PCM as a WAV file (RF64 past 4 GiB). Throws RenderError
// naming the file and the reason on I/O failure.
void WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate);

}  // namespace td::music
