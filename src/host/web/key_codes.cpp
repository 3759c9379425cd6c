/*
 * Turns the browser's key events into key events of the emulated keyboard. A code is looked up by
 * binary search in a sorted table, and the result doubles as an index into two bit sets: keys
 * whose press went to the keyboard, and keys claimed by the page. Those sets decide what happens
 * to later events of the same key, so events must arrive in the order they occurred. Losing the
 * focus empties both sets.
 */
#include "host/web/key_codes.h"

#include <algorithm>
#include <iterator>

namespace td::web {
namespace {

struct Entry {
  std::string_view code;
  Key key;
};

// Sorted by code, for the binary search. The names are the UI Events
// KeyboardEvent code values of the keys a 101/102-key PC keyboard has.
constexpr Entry kTable[] = {
    {"AltLeft", Key::LeftAlt},
    {"AltRight", Key::RightAlt},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"ArrowUp", Key::Up},
    {"Backquote", Key::Grave},
    {"Backslash", Key::Backslash},
    {"Backspace", Key::Backspace},
    {"BracketLeft", Key::LeftBracket},
    {"BracketRight", Key::RightBracket},
    {"CapsLock", Key::CapsLock},
    {"Comma", Key::Comma},
    {"ContextMenu", Key::Application},
    {"ControlLeft", Key::LeftCtrl},
    {"ControlRight", Key::RightCtrl},
    {"Delete", Key::Delete},
    {"Digit0", Key::Digit0},
    {"Digit1", Key::Digit1},
    {"Digit2", Key::Digit2},
    {"Digit3", Key::Digit3},
    {"Digit4", Key::Digit4},
    {"Digit5", Key::Digit5},
    {"Digit6", Key::Digit6},
    {"Digit7", Key::Digit7},
    {"Digit8", Key::Digit8},
    {"Digit9", Key::Digit9},
    {"End", Key::End},
    {"Enter", Key::Enter},
    {"Equal", Key::Equals},
    {"Escape", Key::Escape},
    {"F1", Key::F1},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"Home", Key::Home},
    {"Insert", Key::Insert},
    {"IntlBackslash", Key::NonUsBackslash},
    {"KeyA", Key::A},
    {"KeyB", Key::B},
    {"KeyC", Key::C},
    {"KeyD", Key::D},
    {"KeyE", Key::E},
    {"KeyF", Key::F},
    {"KeyG", Key::G},
    {"KeyH", Key::H},
    {"KeyI", Key::I},
    {"KeyJ", Key::J},
    {"KeyK", Key::K},
    {"KeyL", Key::L},
    {"KeyM", Key::M},
    {"KeyN", Key::N},
    {"KeyO", Key::O},
    {"KeyP", Key::P},
    {"KeyQ", Key::Q},
    {"KeyR", Key::R},
    {"KeyS", Key::S},
    {"KeyT", Key::T},
    {"KeyU", Key::U},
    {"KeyV", Key::V},
    {"KeyW", Key::W},
    {"KeyX", Key::X},
    {"KeyY", Key::Y},
    {"KeyZ", Key::Z},
    {"MetaLeft", Key::LeftGui},
    {"MetaRight", Key::RightGui},
    {"Minus", Key::Minus},
    {"NumLock", Key::NumLock},
    {"Numpad0", Key::Keypad0},
    {"Numpad1", Key::Keypad1},
    {"Numpad2", Key::Keypad2},
    {"Numpad3", Key::Keypad3},
    {"Numpad4", Key::Keypad4},
    {"Numpad5", Key::Keypad5},
    {"Numpad6", Key::Keypad6},
    {"Numpad7", Key::Keypad7},
    {"Numpad8", Key::Keypad8},
    {"Numpad9", Key::Keypad9},
    {"NumpadAdd", Key::KeypadPlus},
    {"NumpadDecimal", Key::KeypadPeriod},
    {"NumpadDivide", Key::KeypadDivide},
    {"NumpadEnter", Key::KeypadEnter},
    {"NumpadMultiply", Key::KeypadMultiply},
    {"NumpadSubtract", Key::KeypadMinus},
    {"PageDown", Key::PageDown},
    {"PageUp", Key::PageUp},
    {"Pause", Key::Pause},
    {"Period", Key::Period},
    {"PrintScreen", Key::PrintScreen},
    {"Quote", Key::Apostrophe},
    {"ScrollLock", Key::ScrollLock},
    {"Semicolon", Key::Semicolon},
    {"ShiftLeft", Key::LeftShift},
    {"ShiftRight", Key::RightShift},
    {"Slash", Key::Slash},
    {"Space", Key::Space},
    {"Tab", Key::Tab},
};

// Checked at compile time, because an entry out of order would make the search miss keys without
// any error. The comparison is strict, so a duplicate code fails too. The order is by character,
// not by number: F1, F10, F11, F12, then F2.
constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(kTable); ++i) {
    if (!(kTable[i - 1].code < kTable[i].code)) return false;
  }
  return true;
}
static_assert(Sorted());

}  // namespace

Key KeyForCode(std::string_view code) {
  // Finds the first entry not less than the code, which need not be a match: "F13" lands on "F2",
  // and a code after "Tab" lands on the end. Hence both tests below.
  const auto* at = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                                    [](const Entry& e, std::string_view c) { return e.code < c; });
  return at != std::end(kTable) && at->code == code ? at->key : Key::None;
}

KeyModifiers ModifiersFor(unsigned bits) {
  // The values are given by position, so their order must match the members of KeyModifiers. Bits
  // 12 (4 + 8) give Alt and Caps Lock; bits above 16 are ignored.
  return {(bits & kShift) != 0, (bits & kCtrl) != 0, (bits & kAlt) != 0, (bits & kCapsLock) != 0,
          (bits & kNumLock) != 0};
}

std::optional<PageAction> HeldKeys::event(std::string_view code, bool pressed, unsigned modifiers) {
  const Key key = KeyForCode(code);
  if (key == Key::None) return std::nullopt;  // a key the PC keyboard lacks
  const auto index = static_cast<std::size_t>(key);
  const KeyModifiers mods = ModifiersFor(modifiers);
  // Only the Enter is withheld; the Alt pressed before it went to the keyboard as an ordinary key.
  if (pressed && mods.alt && (key == Key::Enter || key == Key::KeypadEnter)) {
    kept_.set(index);
    return PageAction::ToggleFullscreen;
  }
  // Goes by the remembered bit, not by the modifiers: if Alt is let go first, the Enter's release
  // arrives without Alt and would otherwise be taken for an ordinary key.
  if (kept_.test(index)) {
    // The page's key, its repeats and its release stay with the page.
    if (!pressed) kept_.reset(index);
    return std::nullopt;
  }
  if (!pressed && !held_.test(index)) return std::nullopt;  // pressed before the page had focus
  // A repeated press leaves the bit set and is still passed on, so the keyboard sees repeats.
  held_.set(index, pressed);
  keyboard_.keyEvent({key, pressed, mods});
  return std::nullopt;
}

void HeldKeys::releaseAll() {
  for (std::size_t i = 0; i < held_.size(); ++i) {
    // The index is the key's own number, so it casts straight back. Releases go out in key number
    // order, with no modifiers set.
    if (held_.test(i)) keyboard_.keyEvent({static_cast<Key>(i), false, {}});
  }
  held_.reset();
  // The release of a claimed Enter may never arrive here; a bit left set would swallow the next
  // plain Enter.
  kept_.reset();
}

}  // namespace td::web
