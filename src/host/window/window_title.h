// The window's title: the program's name and, beside it, what the user
// should know now without anything drawn over the emulated picture: the
// line of the latest capture (where the file went, or why it failed) for
// a few seconds, else the keys that go on ("Esc: go on" while the title
// screen waits). Pure logic: SdlVideo asks it once a frame and hands a
// changed title to the window's thread.
#pragma once

#include <string>

#include "host/window/frame_pacer.h"

namespace td::window {

class WindowTitle {
 public:
  static constexpr MonoNs kLineShown = 5'000'000'000;  // 5 s

  // A capture's line, said at `now`; shown until kLineShown later, or
  // until the next line.
  void captureLine(std::string line, MonoNs now) {
    line_ = std::move(line);
    lineUntil_ = now + kLineShown;
  }
  // The keys to tell of from now on; empty: none.
  void keyHint(std::string hint) { hint_ = std::move(hint); }

  // The title at `now`.
  std::string at(MonoNs now) const;

 private:
  std::string line_;
  MonoNs lineUntil_ = 0;
  std::string hint_;
};

}  // namespace td::window
