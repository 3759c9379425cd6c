// SDL key events as a PC/AT keyboard with a US layout would send them: scan
// code set 1 to the controller (port 0x60), and keystrokes with a character
// to the BIOS buffer.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <bitset>
#include <cstdint>

#include "machine/keyboard.h"

namespace td::window {

inline constexpr std::uint8_t kExtendedPrefix = 0xE0;

enum class KeyKind : std::uint8_t {
  Typed,     // goes into the BIOS buffer on press and repeat
  Modifier,  // Shift, Ctrl, Alt, the locks, the Windows keys: never buffered
  Keypad,    // buffered; the character only with Num Lock on
};

struct PcKey {
  std::uint8_t make = 0;  // 0: no PC key
  bool extended = false;  // sent after an 0xE0 prefix
  KeyKind kind = KeyKind::Typed;
  char normal = 0;   // the BIOS character without Shift (0 for none)
  char shifted = 0;  // with Shift
};

// The PC key for an SDL scancode; make == 0 for keys a PC keyboard lacks.
PcKey PcKeyFor(SDL_Scancode code);

// The bytes the keyboard sends for a press (or typematic repeat) or a
// release, in order: up to six (Pause and Print Screen send sequences).
struct ScanSequence {
  std::array<std::uint8_t, 6> bytes{};
  int count = 0;
};
ScanSequence ScanCodesFor(SDL_Scancode code, bool pressed);

// The keystroke the BIOS would buffer for a press of `key` with the SDL
// modifier state `mod` (KMOD_*). Ctrl gives control characters, Alt none,
// Caps Lock shifts letters only.
Keystroke KeystrokeFor(const PcKey& key, std::uint16_t mod);

// What a key event asks of the window instead of the program.
enum class WindowAction { None, ToggleFullscreen, Close };

// Turns the window's key events into scan codes and keystrokes for the
// emulated keyboard. Called from the window's event loop, one call per SDL
// key event, in order. Alt+Enter (toggle fullscreen) and Alt+F4 (close) are
// the window's: their presses, repeats and the matching releases never reach
// the keyboard. The Alt press before them has already been sent, as a PC
// would have sent it.
class KeyTranslator {
 public:
  explicit KeyTranslator(Keyboard& keyboard) : keyboard_(keyboard) {}

  WindowAction keyEvent(SDL_Scancode code, bool pressed, bool repeat, std::uint16_t mod);

 private:
  Keyboard& keyboard_;
  std::bitset<SDL_NUM_SCANCODES> windowKeysDown_;
};

}  // namespace td::window
