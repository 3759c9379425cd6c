#include "machine/keyboard.h"

#include <cassert>

namespace td {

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
