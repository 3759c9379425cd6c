/*
 * Answers the program's player calls in a scripted run. PlayerInit fills the device list that
 * PlayerSelectDevice offers, so it must come first; PlayerPlayFile checks that the file opens and
 * passes the mix rate to the onStart callback. playing_ marks a started file until PlayerStop
 * empties it.
 */
#include "render/render_player.h"

#include <algorithm>
#include <fstream>

namespace td::render {

struct RenderPlayer::Playing {
  std::uint32_t mixRate = 0;
};

RenderPlayer::RenderPlayer(Console& console, Machine& machine) : console_(console), machine_(machine) {}
// Defined here, where Playing is complete, as the deleter of unique_ptr needs.
RenderPlayer::~RenderPlayer() = default;

void RenderPlayer::PlayerInit() {
  // A machine with a sound card and no printer ports, as a desktop is.
  DeviceHardware hardware;
  hardware.soundBlaster = 0x220;
  devices_ = ProbeDevices(hardware);
}

HostResult RenderPlayer::PlayerSelectDevice(std::uint16_t& device) {
  return SelectDevice(console_, devices_, device);
}

void RenderPlayer::PlayerSetVolumes(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}

void RenderPlayer::PlayerPlayFile(std::int16_t& status, std::uint16_t, std::uint16_t mixRate,
                                  std::uint8_t, std::uint8_t, const std::string& fileName) {
  // A second start is refused with status 2 until PlayerStop, and the first one stays as it was.
  if (playing_) {
    status = 2;
    return;
  }
  if (!std::ifstream(fileName)) {
    status = 1;
    return;
  }
  playing_ = std::make_unique<Playing>();
  playing_->mixRate = mixRate;
  status = 0;
  if (started_) started_(mixRate);
}

void RenderPlayer::mix(std::int16_t* out, std::size_t samples) {
  std::fill(out, out + samples, std::int16_t{0});
}

void RenderPlayer::PlayerStop() { playing_.reset(); }

}  // namespace td::render
