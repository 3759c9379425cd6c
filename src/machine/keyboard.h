// The PC keyboard as the program sees it: the controller's data port 0x60,
// which reads as the last scan code sent without consuming anything, and the
// BIOS keystroke buffer, a 16-slot ring that holds up to 15 keystrokes.
#pragma once

#include <array>
#include <cstdint>

#include "machine/keys.h"
#include "machine/scan_codes.h"

namespace td {

inline constexpr std::uint16_t kKeyboardDataPort = 0x60;

class Keyboard {
 public:
  // The one way keys come in, from the window, the scripted renderer and
  // the tests alike: one call per key event, in the order they happened,
  // on the program's thread (from a frame sink, while the program waits for
  // the retrace). A press (and every typematic repeat) sends its set 1 make
  // code, a release the make code plus 0x80; the newest byte becomes the
  // last scan code. Presses and repeats of keys other than the modifiers
  // also put a keystroke into the BIOS buffer; a full buffer drops the new
  // keystroke, as the BIOS does (it would beep). Ctrl+Break (Ctrl and
  // Pause) puts kCtrlBreak there.
  void keyEvent(const KeyEvent& event);

  // Port 0x60.
  std::uint8_t lastScanCode() const { return lastScanCode_; }

  // BIOS keyboard services: test for a waiting keystroke, read one.
  bool keystrokeWaiting() const { return head_ != tail_; }
  // Only when keystrokeWaiting(); the BIOS would wait.
  Keystroke readKeystroke();
  int keystrokesWaiting() const { return (tail_ - head_ + kSlots) % kSlots; }

  static constexpr int kSlots = 16;

 private:
  void bufferKeystroke(Keystroke keystroke);

  std::uint8_t lastScanCode_ = 0;
  std::array<Keystroke, kSlots> ring_{};
  int head_ = 0;  // next to read
  int tail_ = 0;  // next to fill; head_ == tail_ means empty
};

}  // namespace td
