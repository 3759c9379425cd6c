// Sends a key script's events after the frames they belong to, for the
// core's check and the page's scripted runs alike.
#pragma once

#include <cstdint>

#include "host/web/key_codes.h"
#include "host/web/key_script.h"
#include "vga/frame.h"

namespace td::web {

// Called by the frame sink after each frame: `run` is the frame's number
// over the whole run. Codes the PC keyboard lacks are ignored, as typed.
inline void SendScriptedKeys(const KeyScript& script, std::uint64_t run, const Frame& frame,
                             HeldKeys& keys) {
  const auto send = [&keys](const auto& map, std::uint64_t at) {
    if (auto it = map.find(at); it != map.end()) {
      for (const ScriptedKey& k : it->second) (void)keys.event(k.code, k.pressed, 0);
    }
  };
  send(script.byRun, run);
  if (!frame.textMode) send(script.byGraphicsFrame, frame.number);
}

}  // namespace td::web
