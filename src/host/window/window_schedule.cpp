#include "host/window/window_schedule.h"

namespace td::window {

bool WindowSchedule::frameHandedOver(MonoNs pumpAt, MonoNs now, bool changed) {
  pumpAt_ = pumpAt;
  pumpDue_ = true;
  const bool forPump = onSchedule_ && wakeAt_ > pumpAt + kPumpSlack;
  if (!changed) return forPump;
  // This is the expected frame, or one that came before it.
  expected_ = 0;
  const bool wakesForIt = forFrame_ && wakeAt_ <= now + kFrameWait;
  return forPump || !wakesForIt;
}

void WindowSchedule::woke(MonoNs now) {
  wakeAt_ = 0;  // not asleep: it looks at everything before it sleeps again
  forFrame_ = false;
  if (expected_ != 0 && now >= expected_) expected_ = 0;  // it came, or comes with a wake-up
  if (pumpDue_ && now + kPumpSlack >= pumpAt_) {
    pumpDue_ = false;  // the pump before the next sleep is the one for it
    nextPump_ = pumpAt_ + kFramePeriod;
  }
}

WindowSchedule::Sleep WindowSchedule::sleep(MonoNs now, bool socket, int seen, bool acted) {
  onSchedule_ = !socket || (seen > 0 && !acted);
  MonoNs until = 0;
  if (!onSchedule_) {
    until = now + kSafetyPump;
  } else if (pumpDue_) {
    until = pumpAt_;
  } else if (nextPump_ > now) {
    until = nextPump_;
  } else {
    until = now + kIdlePump;
  }
  forFrame_ = expected_ > now && expected_ < until;
  if (forFrame_) until = expected_;
  wakeAt_ = until;
  return {until, !onSchedule_};
}

}  // namespace td::window
