// The music module a run plays. The renderer is a tool, not the demo: it
// takes the module from --module, or else finds ZEPSND.MOD in the current
// directory or the installed data folder, and says where it looked when
// the program cannot play it.
#pragma once

#include <cstdint>
#include <string>

#include "app/platform.h"

namespace td::render {

struct ModuleFile {
  std::string path;     // what the player opens
  bool found = false;   // whether a file is there
  std::string lookedIn; // for the message: where it was looked for
  bool given = false;   // named by --module
};

// `given`: --module's value, empty when not given. `installed`: the
// installation's data folder (found from the program's bin folder).
ModuleFile FindModule(const std::string& given, const std::string& installed);

// The installed data folder, from the program's own folder.
std::string InstalledDataFolder();

// The line for a run whose program ended with player status `status`
// (not kStatusPlaying), naming the module and where it was looked for.
std::string ModuleFailure(std::int16_t status, const ModuleFile& module);

// The module player playing `module` whatever name the program asks for.
class PlayerOfModule final : public Player {
 public:
  PlayerOfModule(Player& player, std::string path) : player_(player), path_(std::move(path)) {}
  void PlayerInit() override { player_.PlayerInit(); }
  HostResult PlayerSelectDevice(std::uint16_t& device) override {
    return player_.PlayerSelectDevice(device);
  }
  void PlayerSetVolumes(std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, std::uint8_t c4) override {
    player_.PlayerSetVolumes(c1, c2, c3, c4);
  }
  void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                      std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                      const std::string&) override {
    player_.PlayerPlayFile(status, device, mixRate, skipVolumeSlides, repeatMode, path_);
  }
  void PlayerStop() override { player_.PlayerStop(); }

 private:
  Player& player_;
  std::string path_;
};

}  // namespace td::render
