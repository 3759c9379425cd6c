// The keys of a 101/102-key PC keyboard with a US layout, by the project's
// own names, and the key events a host sends the emulated keyboard. The
// host maps its own key events onto these (the window: SDL scancodes); the
// keyboard turns them into scan codes and BIOS keystrokes (scan_codes.h).
#pragma once

#include <cstdint>

namespace td {

enum class Key : std::uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Enter, Escape, Backspace, Tab, Space,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave,
  Comma, Period, Slash,
  NonUsBackslash,  // the 102nd key, left of Z
  CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen, ScrollLock, Pause,
  Insert, Home, PageUp, Delete, End, PageDown,
  Right, Left, Down, Up,
  NumLock, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
  Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, Keypad0,
  KeypadPeriod,
  Application,
  LeftCtrl, LeftShift, LeftAlt, LeftGui, RightCtrl, RightShift, RightAlt, RightGui,
  Count
};

// The modifier and lock state in force when a key event happened.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// One press (a typematic repeat is one more press) or release.
struct KeyEvent {
  Key key = Key::None;
  bool pressed = true;
  KeyModifiers modifiers{};
};

}  // namespace td
