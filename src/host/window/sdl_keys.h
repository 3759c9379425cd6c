// The window's key events for the emulated keyboard: the SDL scancode of a
// key to the project's key name, SDL's modifier state to the machine's, and
// the keys the window keeps for itself.
#pragma once

#include <SDL_scancode.h>

#include <bitset>
#include <cstdint>

#include "machine/keyboard.h"
#include "machine/keys.h"

namespace td::window {

// Key::None for keys a PC keyboard lacks.
Key KeyFor(SDL_Scancode code);
// From SDL's KMOD_* bits.
KeyModifiers ModifiersFor(std::uint16_t mod);

// What a key event asks of the window instead of the program.
enum class WindowAction {
  None,
  ToggleFullscreen,      // Alt+Enter
  Close,                 // Alt+F4
  Screenshot,            // Ctrl+F5
  ToggleSoundRecording,  // Ctrl+F6
  ToggleVideoRecording,  // Ctrl+F7
};

// Called from the window's frame sink, on the program's thread, one call
// per SDL key event, in order. A press that is a window key (Alt+Enter
// toggles fullscreen, Alt+F4 closes, Ctrl+F5/F6/F7 capture) gives its
// action; that press, its repeats and its release never reach the
// keyboard. The Alt or Ctrl press before them has already been sent, as a
// PC would have sent it. Every other event
// goes to keyboard.keyEvent().
class KeyTranslator {
 public:
  explicit KeyTranslator(Keyboard& keyboard) : keyboard_(keyboard) {}

  WindowAction keyEvent(SDL_Scancode code, bool pressed, bool repeat, std::uint16_t mod);

 private:
  Keyboard& keyboard_;
  std::bitset<SDL_NUM_SCANCODES> windowKeysDown_;
};

}  // namespace td::window
