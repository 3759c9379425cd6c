// The emulated PC: the VGA, the keyboard and the system control port behind
// one I/O bus. Every access costs beam time, whatever the port.
#pragma once

#include <cstdint>
#include <optional>

#include "bus/bus.h"
#include "machine/keyboard.h"
#include "machine/quit_request.h"
#include "machine/system_control.h"
#include "vga/vga.h"

namespace td {

inline constexpr std::uint16_t kSystemControlPort = 0x61;

class Machine final : public bus::Bus, public QuitRequest {
 public:
  explicit Machine(const bus::MachineProfile& profile = bus::kIsaVgaProfile) : vga(profile) {}

  void out(std::uint16_t port, std::uint8_t value) override;
  // The writes to the card's ports go to Vga::outRun a stretch at a time;
  // those to the system control port are taken in between, in order.
  void outRun(std::span<const bus::PortWrite> writes) override;
  std::uint8_t in(std::uint16_t port) override;
  void writeVideo(std::uint16_t offset, std::uint8_t value) override {
    vga.writeVideo(offset, value);
  }
  // The VGA's ports are polled by the card (see Vga::pollUntil); the
  // keyboard's and the system control port by the plain loop.
  std::uint8_t pollUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) override;
  void writeTextVideo(std::uint16_t offset, std::uint8_t value) override {
    vga.writeTextVideo(offset, value);
  }
  std::uint8_t readTextVideo(std::uint16_t offset) override { return vga.readTextVideo(offset); }

  // Host side: the window was closed (or a scripted run reached its last
  // frame). The effects see it after their next retrace wait and end.
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const override { return quitRequested_; }

  // Set by a console while it does nothing but wait for a keystroke,
  // running the machine a frame at a time, and cleared when the wait ends:
  // until a key, a break or a close comes, the frames from `first` on (the
  // card's numbering: the first drawn wholly within the wait) differ only
  // by the card's own blink (Vga::NextBlinkChange), so the frame sink may
  // sleep across them. The wait ends by itself after frame `last` at the
  // latest. Read by the frame sink.
  struct KeyWait {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  void setKeyWait(std::optional<KeyWait> wait) { keyWait_ = wait; }
  // Empty while the program does not wait so.
  std::optional<KeyWait> keyWait() const { return keyWait_; }

  Vga vga;
  Keyboard keyboard;
  SystemControlPort systemControl;

 private:
  bool quitRequested_ = false;
  std::optional<KeyWait> keyWait_;
};

}  // namespace td
