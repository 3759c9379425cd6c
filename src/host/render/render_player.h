// The module player of a scripted run: the real device menu and the real
// mixing, with no sound card. The music is pulled by the frame sink, a
// frame's worth of samples at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/devices.h"
#include "app/platform.h"
#include "machine/machine.h"

namespace td::render {

class RenderPlayer final : public Player {
 public:
  RenderPlayer(Console& console, Machine& machine);
  ~RenderPlayer() override;

  // Called when PlayerPlayFile has started the music, with its mix rate.
  void onStart(std::function<void(std::uint32_t mixRate)> started) { started_ = std::move(started); }
  // The next `samples` samples of the music as the chosen device sounds;
  // silence when nothing plays.
  void mix(std::int16_t* out, std::size_t samples);

  void PlayerInit() override;
  HostResult PlayerSelectDevice(std::uint16_t& device) override;
  void PlayerSetVolumes(std::uint8_t channel1, std::uint8_t channel2, std::uint8_t channel3,
                        std::uint8_t channel4) override;
  void PlayerPlayFile(std::int16_t& status, std::uint16_t device, std::uint16_t mixRate,
                      std::uint8_t skipVolumeSlides, std::uint8_t repeatMode,
                      const std::string& fileName) override;
  void PlayerStop() override;

 private:
  struct Playing;
  Console& console_;
  Machine& machine_;
  DeviceList devices_;
  std::function<void(std::uint32_t)> started_;
  std::unique_ptr<Playing> playing_;
};

}  // namespace td::render
