#include "host/window/window_schedule.h"

namespace td::window {

bool WindowSchedule::frameHandedOver(MonoNs pumpAt) {
  pumpAt_ = pumpAt;
  pumpDue_ = true;
  return onSchedule_ && wakeAt_ > pumpAt + kPumpSlack;
}

void WindowSchedule::woke(MonoNs now) {
  wakeAt_ = 0;  // not asleep: it looks at everything before it sleeps again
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
  wakeAt_ = until;
  return {until, !onSchedule_};
}

}  // namespace td::window
