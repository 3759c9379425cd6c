// render_mod MODULE OUT.wav [RATE] [--8bit] [--extra SECONDS]: one full
// pass of the module, mono, as the program mixes it; prints its length and
// peak level. --8bit reduces the output to 8 bits first, like an 8-bit
// device; --extra goes on past the loop point, to hear the loop.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "render.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: render_mod MODULE OUT.wav [RATE] [--8bit] [--extra SECONDS]\n";
    return 2;
  }
  int rate = 11000;
  bool eightBit = false;
  double extra = 0.0;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--8bit") {
      eightBit = true;
    } else if (arg == "--extra" && i + 1 < argc) {
      extra = std::atof(argv[++i]);
    } else {
      rate = std::atoi(argv[i]);
    }
  }
  if (rate < 1000 || rate > 96000 || extra < 0.0) {
    std::cerr << "render_mod: bad rate or --extra\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw td::music::RenderError(std::string("cannot read ") + argv[1]);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    td::music::Render r = td::music::RenderPass(bytes, rate, extra);
    int peak = 0;
    std::size_t clipped = 0;
    for (std::int16_t& s : r.pcm) {
      if (eightBit) s = static_cast<std::int16_t>((s / 256) * 256);
      peak = std::max(peak, std::abs(static_cast<int>(s)));
      if (s >= 32767 || s <= -32768) ++clipped;
    }
    td::music::WriteWav(argv[2], r.pcm, rate);
    std::cout << "format " << r.type << ", " << static_cast<double>(r.pcm.size()) / rate << " s, peak " << peak
              << " of 32767, " << clipped << " clipped, loops to position " << r.loopPosition << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
