// make_zepsnd SONG OUT: compiles the song text into a module file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "mod_file.h"
#include "song.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_zepsnd SONG OUT\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::uint8_t> bytes = td::music::WriteMod(td::music::BuildModule(td::music::ParseSong(text.str())));
    // Write to a temporary name first so an interrupted build leaves no half file.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
