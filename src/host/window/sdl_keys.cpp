/*
 * Translates SDL key events into the machine's own key names and modifier flags, and picks out the
 * combinations the window acts on itself. A compile-time array indexed by scancode gives the name,
 * and SDL's modifier bits become a KeyModifiers. The translator drops events of keys the window
 * has claimed, then checks a press for a window action, and passes the rest to the emulated
 * keyboard. The claims last as long as the translator, which SdlVideo makes anew with each window
 * it opens.
 */
#include "host/window/sdl_keys.h"

#include <SDL_keycode.h>

#include <array>

namespace td::window {
namespace {

// A row of kTable, read only while kLookup is built; lookups go to the array.
struct Entry {
  SDL_Scancode sdl;
  Key key;
};

// Each scancode has one row, but two may share a Key, as both backslash positions do; the machine
// then can't tell them apart.
constexpr Entry kTable[] = {
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_B, Key::B},
    {SDL_SCANCODE_C, Key::C},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_E, Key::E},
    {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G},
    {SDL_SCANCODE_H, Key::H},
    {SDL_SCANCODE_I, Key::I},
    {SDL_SCANCODE_J, Key::J},
    {SDL_SCANCODE_K, Key::K},
    {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_N, Key::N},
    {SDL_SCANCODE_O, Key::O},
    {SDL_SCANCODE_P, Key::P},
    {SDL_SCANCODE_Q, Key::Q},
    {SDL_SCANCODE_R, Key::R},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_T, Key::T},
    {SDL_SCANCODE_U, Key::U},
    {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_X, Key::X},
    {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_Z, Key::Z},
    {SDL_SCANCODE_1, Key::Digit1},
    {SDL_SCANCODE_2, Key::Digit2},
    {SDL_SCANCODE_3, Key::Digit3},
    {SDL_SCANCODE_4, Key::Digit4},
    {SDL_SCANCODE_5, Key::Digit5},
    {SDL_SCANCODE_6, Key::Digit6},
    {SDL_SCANCODE_7, Key::Digit7},
    {SDL_SCANCODE_8, Key::Digit8},
    {SDL_SCANCODE_9, Key::Digit9},
    {SDL_SCANCODE_0, Key::Digit0},
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_NONUSHASH, Key::Backslash},  // the same key position
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Grave},
    {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_NONUSBACKSLASH, Key::NonUsBackslash},
    {SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
    {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_KP_DIVIDE, Key::KeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, Key::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, Key::KeypadMinus},
    {SDL_SCANCODE_KP_PLUS, Key::KeypadPlus},
    {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
    {SDL_SCANCODE_KP_1, Key::Keypad1},
    {SDL_SCANCODE_KP_2, Key::Keypad2},
    {SDL_SCANCODE_KP_3, Key::Keypad3},
    {SDL_SCANCODE_KP_4, Key::Keypad4},
    {SDL_SCANCODE_KP_5, Key::Keypad5},
    {SDL_SCANCODE_KP_6, Key::Keypad6},
    {SDL_SCANCODE_KP_7, Key::Keypad7},
    {SDL_SCANCODE_KP_8, Key::Keypad8},
    {SDL_SCANCODE_KP_9, Key::Keypad9},
    {SDL_SCANCODE_KP_0, Key::Keypad0},
    {SDL_SCANCODE_KP_PERIOD, Key::KeypadPeriod},
    {SDL_SCANCODE_APPLICATION, Key::Application},
    {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift},
    {SDL_SCANCODE_LALT, Key::LeftAlt},
    {SDL_SCANCODE_LGUI, Key::LeftGui},
    {SDL_SCANCODE_RCTRL, Key::RightCtrl},
    {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_RALT, Key::RightAlt},
    {SDL_SCANCODE_RGUI, Key::RightGui},
};

// Slots without a row stay value-initialized, so they hold the Key whose value is 0. KeyFor's
// promise of Key::None for such keys rests on None being that one.
struct Lookup {
  std::array<Key, SDL_NUM_SCANCODES> keys{};
  constexpr Lookup() {
    for (const Entry& e : kTable) keys[static_cast<std::size_t>(e.sdl)] = e.key;
  }
};
constexpr Lookup kLookup;

// The window's own keys: Alt+Enter (either Enter), Alt+F4, and the
// captures on Ctrl+F5, F6 and F7 as emulators have them.
WindowAction WindowActionFor(Key key, const KeyModifiers& modifiers) {
  // Captures need Ctrl without Alt, so Ctrl+Alt+F5 is left to the program. Other Ctrl keys fall
  // through to the Alt test and end as None there. Shift and the locks are not looked at.
  if (modifiers.ctrl && !modifiers.alt) {
    if (key == Key::F5) return WindowAction::Screenshot;
    if (key == Key::F6) return WindowAction::ToggleSoundRecording;
    if (key == Key::F7) return WindowAction::ToggleVideoRecording;
  }
  if (!modifiers.alt) return WindowAction::None;
  // Ctrl may be down as well from here on: Ctrl+Alt+Enter toggles fullscreen just as Alt+Enter
  // does.
  if (key == Key::Enter || key == Key::KeypadEnter) return WindowAction::ToggleFullscreen;
  if (key == Key::F4) return WindowAction::Close;
  return WindowAction::None;
}

}  // namespace

Key KeyFor(SDL_Scancode code) {
  // Keeps the index inside the array; a code outside it is treated as a key without a name.
  if (code < 0 || code >= SDL_NUM_SCANCODES) return Key::None;
  return kLookup.keys[static_cast<std::size_t>(code)];
}

KeyModifiers ModifiersFor(std::uint16_t mod) {
  // Filled by position, so the order must match the fields of KeyModifiers. SDL's KMOD_SHIFT,
  // KMOD_CTRL and KMOD_ALT each cover the left and right key, and either one sets the flag.
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
}

WindowAction KeyTranslator::keyEvent(SDL_Scancode code, bool pressed, bool repeat,
                                     std::uint16_t mod) {
  // The bitset's operator[] does no range check, so the code must be tested before it becomes a
  // slot.
  if (code < 0 || code >= SDL_NUM_SCANCODES) return WindowAction::None;
  const auto slot = static_cast<std::size_t>(code);
  // Comes before the modifiers are read: after Ctrl+F5 the release of F5 is withheld even if Ctrl
  // was let go first.
  if (windowKeysDown_[slot]) {
    // A window key stays the window's until it is released.
    if (!pressed) windowKeysDown_[slot] = false;
    return WindowAction::None;
  }
  const KeyEvent event{KeyFor(code), pressed, ModifiersFor(mod)};
  // Only a press can claim a key. If F5 goes down alone and Ctrl follows, the release of F5 still
  // reaches the keyboard, which saw its press.
  if (pressed) {
    if (const WindowAction action = WindowActionFor(event.key, event.modifiers);
        action != WindowAction::None) {
      windowKeysDown_[slot] = true;
      // A repeat claims the key but gives no action, so holding Alt+Enter can't flip the window
      // back and forth.
      return repeat ? WindowAction::None : action;
    }
  }
  // Repeats arrive here as further presses, since the event carries no repeat flag. Keys without a
  // row are passed on too, under the name KeyFor gives them.
  keyboard_.keyEvent(event);
  return WindowAction::None;
}

}  // namespace td::window
