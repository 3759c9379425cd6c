// The module path behind PlayerPlayFile: any bytes as ZEPSND.MOD give a
// status, 1 exactly when the file is shorter than its header describes, and
// with status 0 a second of music mixed at 5,000 Hz for the PC speaker and
// at 14,000 Hz for the Sound Blaster (with the volume slides skipped).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/platform.h"
#include "player/audio_output.h"
#include "player/mod_layout.h"
#include "player/module_mixer.h"
#include "player/module_player.h"
#include "machine/machine.h"

namespace {

class NullConsole final : public td::Console {
 public:
  void write(std::string_view) override {}
  td::HostResult readKey(char&) override { return td::HostError{"no keys"}; }
  td::HostResult readLine(std::string&) override { return td::HostError{"no lines"}; }
  void flushInput() override {}
  void clearScreen() override {}
};

// The input as a regular file in memory, opened by its /proc path.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("ZEPSND.MOD", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) std::abort();
  }
  const std::string& hold(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

struct Run {
  std::uint16_t device;  // 0 PC speaker, 7 Sound Blaster
  std::uint16_t mixRate;
  std::uint8_t skipVolumeSlides;
  int levelStep;  // the device's levels: 64 or 256 over the 16-bit range
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static td::Machine machine;
  const std::string& path = file.hold(data, size);
  const bool longEnough = size >= td::mod::kHeaderBytes && size >= td::RequiredModuleBytes(data);
  for (const Run run : {Run{0, 5000, 0, 1024}, Run{7, 14000, 1, 256}}) {
    NullConsole console;
    td::SilentAudioOutput output(true);
    td::ModulePlayer player(machine, console, output);
    player.PlayerInit();
    std::int16_t status = -1;
    player.PlayerPlayFile(status, run.device, run.mixRate, run.skipVolumeSlides,
                          td::kRepeatForEver, path);
    if (status != (longEnough ? td::kStatusPlaying : td::kStatusNotAMod)) {
      std::fprintf(stderr, "status %d for %zu bytes (%s)\n", status, size,
                   longEnough ? "long enough" : "too short");
      std::abort();
    }
    if (status != td::kStatusPlaying) continue;
    td::ModuleMixer* mixer = player.mixer();
    if (mixer == nullptr) std::abort();
    // A second in the renderer's blocks of one frame.
    std::vector<std::int16_t> block(run.mixRate / 70);
    for (int frame = 0; frame < 70; ++frame) {
      mixer->mix(block.data(), block.size());
      for (const std::int16_t sample : block) {
        if (sample % run.levelStep != 0) std::abort();
      }
    }
    player.PlayerStop();
  }
  return 0;
}
