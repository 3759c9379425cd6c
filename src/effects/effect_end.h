#pragma once

namespace td {

// How an effect ended: by its Esc condition, or because the host asked the
// program to end the effects (the window was closed).
enum class EffectEnd { Esc, Quit };

}  // namespace td
