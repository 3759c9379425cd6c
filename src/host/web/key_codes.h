// The page's key events for the emulated keyboard: the KeyboardEvent code
// of a key (its place on the keyboard, whatever the layout) to the
// project's key name, the event's modifier state to the machine's, and the
// keys the page keeps for itself.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>

#include "machine/keyboard.h"
#include "machine/keys.h"

namespace td::web {

// Key::None for codes a PC keyboard lacks (and for unknown ones).
Key KeyForCode(std::string_view code);

// The modifier bits the page passes with each event (shiftKey, ctrlKey,
// altKey, getModifierState("CapsLock"), getModifierState("NumLock")).
inline constexpr unsigned kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8, kNumLock = 16;
KeyModifiers ModifiersFor(unsigned bits);

// What a key asks of the page instead of the program.
enum class PageAction { ToggleFullscreen };  // Alt+Enter, as in the window

// Called by the page's frame sink, one call per key event in the order
// they came. Alt+Enter gives its action and never reaches the keyboard
// (nor do its repeats and release); every other key of a PC keyboard goes
// to keyboard.keyEvent(). Releases of keys never pressed here (held when
// the page got the focus) are dropped. releaseAll() when the page loses
// the focus: the keys still held are released, as their releases will go
// elsewhere.
class HeldKeys {
 public:
  explicit HeldKeys(Keyboard& keyboard) : keyboard_(keyboard) {}
  std::optional<PageAction> event(std::string_view code, bool pressed, unsigned modifiers);
  void releaseAll();

 private:
  Keyboard& keyboard_;
  std::bitset<static_cast<std::size_t>(Key::Count)> held_;
  std::bitset<static_cast<std::size_t>(Key::Count)> kept_;
};

}  // namespace td::web
