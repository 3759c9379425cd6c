// The PC keyboard as the program sees it: the controller's data port 0x60,
// which reads as the last scan code sent without consuming anything, and the
// BIOS keystroke buffer, a 16-slot ring that holds up to 15 keystrokes.
#pragma once

#include <array>
#include <cstdint>

namespace td {

struct Keystroke {
  std::uint8_t scanCode = 0;
  std::uint8_t character = 0;  // 0 for keys without one
};

// Scan code set 1: a release sends the make code plus 0x80.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kBreakBit = 0x80;

class Keyboard {
 public:
  // Host side, one call per key event, in the order they happened: a press
  // (and every typematic repeat) sends its make code, a release the make
  // code plus 0x80. The newest becomes the last scan code.
  void receiveScanCode(std::uint8_t scanCode) { lastScanCode_ = scanCode; }
  // Host side, for presses and repeats of keys the BIOS buffers. A full
  // buffer drops the new keystroke, as the BIOS does (it would beep).
  void bufferKeystroke(Keystroke keystroke);

  // Port 0x60.
  std::uint8_t lastScanCode() const { return lastScanCode_; }

  // BIOS keyboard services: test for a waiting keystroke, read one.
  bool keystrokeWaiting() const { return head_ != tail_; }
  // Only when keystrokeWaiting(); the BIOS would wait.
  Keystroke readKeystroke();
  int keystrokesWaiting() const { return (tail_ - head_ + kSlots) % kSlots; }

  static constexpr int kSlots = 16;

 private:
  std::uint8_t lastScanCode_ = 0;
  std::array<Keystroke, kSlots> ring_{};
  int head_ = 0;  // next to read
  int tail_ = 0;  // next to fill; head_ == tail_ means empty
};

}  // namespace td
