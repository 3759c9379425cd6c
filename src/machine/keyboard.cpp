#include "machine/keyboard.h"

#include <cassert>

namespace td {

void Keyboard::keyEvent(const KeyEvent& event) {
  const ScanSequence sent = ScanCodesFor(event.key, event.pressed);
  for (int i = 0; i < sent.count; ++i) lastScanCode_ = sent.bytes[static_cast<std::size_t>(i)];
  const PcKey pc = PcKeyFor(event.key);
  if (event.pressed && pc.make != 0 && pc.kind != KeyKind::Modifier) {
    bufferKeystroke(KeystrokeFor(pc, event.modifiers));
  } else if (event.pressed && event.key == Key::Pause && event.modifiers.ctrl) {
    // Ctrl+Break: the BIOS's interrupt 9 stores the word 0000 (IBM PC/AT
    // Technical Reference, keyboard BIOS).
    bufferKeystroke(kCtrlBreak);
  }
}

void Keyboard::bufferKeystroke(Keystroke keystroke) {
  const int next = (tail_ + 1) % kSlots;
  if (next == head_) return;  // one slot always stays free: 15 keystrokes
  ring_[static_cast<std::size_t>(tail_)] = keystroke;
  tail_ = next;
}

Keystroke Keyboard::readKeystroke() {
  assert(keystrokeWaiting());
  const Keystroke k = ring_[static_cast<std::size_t>(head_)];
  head_ = (head_ + 1) % kSlots;
  return k;
}

}  // namespace td
