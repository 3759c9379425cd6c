/*
 * Translates SDL key events into what an emulated PC keyboard delivers: set 1 bytes and, for
 * presses of keys other than modifiers, a BIOS keystroke as well. A table of keys is spread at
 * compile time into an array indexed by scancode, so a lookup is a range check and one read. An
 * event meets the window's Alt combinations first; what they don't take is sent byte by byte, and
 * then a press is buffered. The state kept between events is the set of held keys the window has
 * claimed, so events must arrive in order, releases included.
 */
#include "host/window/scan_codes.h"

#include <SDL_keycode.h>

#include <initializer_list>

namespace td::window {
namespace {

// A row of kTable, read only while kLookup is built. Rows may stand in any order, but if two named
// the same scancode the later one would win.
struct Entry {
  SDL_Scancode sdl;
  PcKey key;
};

// Without characters, as for F1 to F12, the key is still Typed, so its press is buffered as its
// make code with character 0.
constexpr PcKey Key(std::uint8_t make, char normal = 0, char shifted = 0) {
  return {make, false, KeyKind::Typed, normal, shifted};
}
// One character serves both shift states: the keypad's / stays / under Shift, and the arrows give
// 0 either way.
constexpr PcKey Ext(std::uint8_t make, char normal = 0) {
  return {make, true, KeyKind::Typed, normal, normal};
}
// The kind, not the zero characters, keeps these keys out of the BIOS buffer; keyEvent tests it.
constexpr PcKey Mod(std::uint8_t make, bool extended = false) {
  return {make, extended, KeyKind::Modifier, 0, 0};
}
// Shares make codes with Ext keys, told apart by the missing prefix: keypad 7 is 0x47, Home is
// 0xE0 0x47.
constexpr PcKey Pad(std::uint8_t make, char numLock) {
  return {make, false, KeyKind::Keypad, numLock, numLock};
}

// Set 1 make codes of the 101/102-key keyboard, US layout.
constexpr Entry kTable[] = {
    {SDL_SCANCODE_A, Key(0x1E, 'a', 'A')},
    {SDL_SCANCODE_B, Key(0x30, 'b', 'B')},
    {SDL_SCANCODE_C, Key(0x2E, 'c', 'C')},
    {SDL_SCANCODE_D, Key(0x20, 'd', 'D')},
    {SDL_SCANCODE_E, Key(0x12, 'e', 'E')},
    {SDL_SCANCODE_F, Key(0x21, 'f', 'F')},
    {SDL_SCANCODE_G, Key(0x22, 'g', 'G')},
    {SDL_SCANCODE_H, Key(0x23, 'h', 'H')},
    {SDL_SCANCODE_I, Key(0x17, 'i', 'I')},
    {SDL_SCANCODE_J, Key(0x24, 'j', 'J')},
    {SDL_SCANCODE_K, Key(0x25, 'k', 'K')},
    {SDL_SCANCODE_L, Key(0x26, 'l', 'L')},
    {SDL_SCANCODE_M, Key(0x32, 'm', 'M')},
    {SDL_SCANCODE_N, Key(0x31, 'n', 'N')},
    {SDL_SCANCODE_O, Key(0x18, 'o', 'O')},
    {SDL_SCANCODE_P, Key(0x19, 'p', 'P')},
    {SDL_SCANCODE_Q, Key(0x10, 'q', 'Q')},
    {SDL_SCANCODE_R, Key(0x13, 'r', 'R')},
    {SDL_SCANCODE_S, Key(0x1F, 's', 'S')},
    {SDL_SCANCODE_T, Key(0x14, 't', 'T')},
    {SDL_SCANCODE_U, Key(0x16, 'u', 'U')},
    {SDL_SCANCODE_V, Key(0x2F, 'v', 'V')},
    {SDL_SCANCODE_W, Key(0x11, 'w', 'W')},
    {SDL_SCANCODE_X, Key(0x2D, 'x', 'X')},
    {SDL_SCANCODE_Y, Key(0x15, 'y', 'Y')},
    {SDL_SCANCODE_Z, Key(0x2C, 'z', 'Z')},
    {SDL_SCANCODE_1, Key(0x02, '1', '!')},
    {SDL_SCANCODE_2, Key(0x03, '2', '@')},
    {SDL_SCANCODE_3, Key(0x04, '3', '#')},
    {SDL_SCANCODE_4, Key(0x05, '4', '$')},
    {SDL_SCANCODE_5, Key(0x06, '5', '%')},
    {SDL_SCANCODE_6, Key(0x07, '6', '^')},
    {SDL_SCANCODE_7, Key(0x08, '7', '&')},
    {SDL_SCANCODE_8, Key(0x09, '8', '*')},
    {SDL_SCANCODE_9, Key(0x0A, '9', '(')},
    {SDL_SCANCODE_0, Key(0x0B, '0', ')')},
    {SDL_SCANCODE_RETURN, Key(0x1C, '\r', '\r')},
    {SDL_SCANCODE_ESCAPE, Key(0x01, 0x1B, 0x1B)},
    {SDL_SCANCODE_BACKSPACE, Key(0x0E, 0x08, 0x08)},
    {SDL_SCANCODE_TAB, Key(0x0F, '\t', 0)},
    {SDL_SCANCODE_SPACE, Key(0x39, ' ', ' ')},
    {SDL_SCANCODE_MINUS, Key(0x0C, '-', '_')},
    {SDL_SCANCODE_EQUALS, Key(0x0D, '=', '+')},
    {SDL_SCANCODE_LEFTBRACKET, Key(0x1A, '[', '{')},
    {SDL_SCANCODE_RIGHTBRACKET, Key(0x1B, ']', '}')},
    {SDL_SCANCODE_BACKSLASH, Key(0x2B, '\\', '|')},
    {SDL_SCANCODE_NONUSHASH, Key(0x2B, '\\', '|')},  // the same key position
    {SDL_SCANCODE_SEMICOLON, Key(0x27, ';', ':')},
    {SDL_SCANCODE_APOSTROPHE, Key(0x28, '\'', '"')},
    {SDL_SCANCODE_GRAVE, Key(0x29, '`', '~')},
    {SDL_SCANCODE_COMMA, Key(0x33, ',', '<')},
    {SDL_SCANCODE_PERIOD, Key(0x34, '.', '>')},
    {SDL_SCANCODE_SLASH, Key(0x35, '/', '?')},
    {SDL_SCANCODE_NONUSBACKSLASH, Key(0x56, '\\', '|')},  // the 102nd key
    {SDL_SCANCODE_CAPSLOCK, Mod(0x3A)},
    {SDL_SCANCODE_F1, Key(0x3B)},
    {SDL_SCANCODE_F2, Key(0x3C)},
    {SDL_SCANCODE_F3, Key(0x3D)},
    {SDL_SCANCODE_F4, Key(0x3E)},
    {SDL_SCANCODE_F5, Key(0x3F)},
    {SDL_SCANCODE_F6, Key(0x40)},
    {SDL_SCANCODE_F7, Key(0x41)},
    {SDL_SCANCODE_F8, Key(0x42)},
    {SDL_SCANCODE_F9, Key(0x43)},
    {SDL_SCANCODE_F10, Key(0x44)},
    {SDL_SCANCODE_F11, Key(0x57)},
    {SDL_SCANCODE_F12, Key(0x58)},
    {SDL_SCANCODE_PRINTSCREEN, Mod(0x37, true)},  // a sequence, see ScanCodesFor; never buffered
    {SDL_SCANCODE_SCROLLLOCK, Mod(0x46)},
    {SDL_SCANCODE_PAUSE, Mod(0x45)},  // sent as a sequence, see ScanCodesFor
    {SDL_SCANCODE_INSERT, Ext(0x52)},
    {SDL_SCANCODE_HOME, Ext(0x47)},
    {SDL_SCANCODE_PAGEUP, Ext(0x49)},
    {SDL_SCANCODE_DELETE, Ext(0x53)},
    {SDL_SCANCODE_END, Ext(0x4F)},
    {SDL_SCANCODE_PAGEDOWN, Ext(0x51)},
    {SDL_SCANCODE_RIGHT, Ext(0x4D)},
    {SDL_SCANCODE_LEFT, Ext(0x4B)},
    {SDL_SCANCODE_DOWN, Ext(0x50)},
    {SDL_SCANCODE_UP, Ext(0x48)},
    {SDL_SCANCODE_NUMLOCKCLEAR, Mod(0x45)},
    {SDL_SCANCODE_KP_DIVIDE, Ext(0x35, '/')},
    {SDL_SCANCODE_KP_MULTIPLY, Key(0x37, '*', '*')},
    {SDL_SCANCODE_KP_MINUS, Key(0x4A, '-', '-')},
    {SDL_SCANCODE_KP_PLUS, Key(0x4E, '+', '+')},
    {SDL_SCANCODE_KP_ENTER, Ext(0x1C, '\r')},
    {SDL_SCANCODE_KP_1, Pad(0x4F, '1')},
    {SDL_SCANCODE_KP_2, Pad(0x50, '2')},
    {SDL_SCANCODE_KP_3, Pad(0x51, '3')},
    {SDL_SCANCODE_KP_4, Pad(0x4B, '4')},
    {SDL_SCANCODE_KP_5, Pad(0x4C, '5')},
    {SDL_SCANCODE_KP_6, Pad(0x4D, '6')},
    {SDL_SCANCODE_KP_7, Pad(0x47, '7')},
    {SDL_SCANCODE_KP_8, Pad(0x48, '8')},
    {SDL_SCANCODE_KP_9, Pad(0x49, '9')},
    {SDL_SCANCODE_KP_0, Pad(0x52, '0')},
    {SDL_SCANCODE_KP_PERIOD, Pad(0x53, '.')},
    {SDL_SCANCODE_APPLICATION, Ext(0x5D)},
    {SDL_SCANCODE_LCTRL, Mod(0x1D)},
    {SDL_SCANCODE_LSHIFT, Mod(0x2A)},
    {SDL_SCANCODE_LALT, Mod(0x38)},
    {SDL_SCANCODE_LGUI, Mod(0x5B, true)},
    {SDL_SCANCODE_RCTRL, Mod(0x1D, true)},
    {SDL_SCANCODE_RSHIFT, Mod(0x36)},
    {SDL_SCANCODE_RALT, Mod(0x38, true)},
    {SDL_SCANCODE_RGUI, Mod(0x5C, true)},
};

// Slots without a row keep a default PcKey, whose make of 0 tells the functions below that there
// is nothing to send.
struct Lookup {
  std::array<PcKey, SDL_NUM_SCANCODES> keys{};
  constexpr Lookup() {
    for (const Entry& e : kTable) keys[static_cast<std::size_t>(e.sdl)] = e.key;
  }
};
constexpr Lookup kLookup;

// Appends without a bounds check. The array holds six bytes, which Pause fills exactly, so no
// sequence may grow beyond that.
void Push(ScanSequence& s, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) s.bytes[static_cast<std::size_t>(s.count++)] = b;
}

}  // namespace

PcKey PcKeyFor(SDL_Scancode code) {
  if (code < 0 || code >= SDL_NUM_SCANCODES) return {};
  return kLookup.keys[static_cast<std::size_t>(code)];
}

// Pause and Print Screen are settled before the table is read, since a row can't express a
// sequence; Pause's make code there is also Num Lock's. Other keys give one byte, or two with the
// prefix: right Ctrl sends 0xE0 0x1D when pressed and 0xE0 0x9D when released.
ScanSequence ScanCodesFor(SDL_Scancode code, bool pressed) {
  ScanSequence s;
  if (code == SDL_SCANCODE_PAUSE) {
    // Pause sends its whole make and break sequence on the press and
    // nothing on the release.
    if (pressed) {
      Push(s, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    }
    return s;
  }
  if (code == SDL_SCANCODE_PRINTSCREEN) {
    // Print Screen comes with a fake Shift around it.
    if (pressed) {
      Push(s, {0xE0, 0x2A, 0xE0, 0x37});
    } else {
      // The release undoes the press in reverse: the key's break code first, then the fake
      // Shift's.
      Push(s, {0xE0, 0xB7, 0xE0, 0xAA});
    }
    return s;
  }
  const PcKey key = PcKeyFor(code);
  if (key.make == 0) return s;
  if (key.extended) Push(s, {kExtendedPrefix});
  Push(s, {pressed ? key.make : static_cast<std::uint8_t>(key.make | kBreakBit)});
  return s;
}

// The modifiers are tested in order of precedence, with early returns: Alt, Ctrl, Num Lock for
// keypad keys, then Shift and Caps Lock. Ctrl+Alt+C therefore gives character 0, as Alt+C does.
// The make code is filled in whatever the character turns out to be.
Keystroke KeystrokeFor(const PcKey& key, std::uint16_t mod) {
  Keystroke k{key.make, 0};
  if (mod & KMOD_ALT) return k;
  const char normal = key.normal;
  if (mod & KMOD_CTRL) {
    if (normal >= 'a' && normal <= 'z') {
      // Ctrl+C gives 'c' - 'a' + 1 = 3. The unshifted character is used, so Shift and Caps Lock
      // make no difference.
      k.character = static_cast<std::uint8_t>(normal - 'a' + 1);
    } else {
      // 6 and - stand for the ^ and _ they carry with Shift, whose control codes are 0x1E and
      // 0x1F. Characters not listed leave 0.
      switch (normal) {
        case '[': k.character = 0x1B; break;
        case '\\': k.character = 0x1C; break;
        case ']': k.character = 0x1D; break;
        case '6': k.character = 0x1E; break;
        case '-': k.character = 0x1F; break;
        case '\r': k.character = '\n'; break;
        case 0x08: k.character = 0x7F; break;
        default: break;
      }
    }
    return k;
  }
  if (key.kind == KeyKind::Keypad) {
    // With Num Lock off, keypad 7 gives make code 0x47 and character 0, the same keystroke as
    // Home.
    if (mod & KMOD_NUM) k.character = static_cast<std::uint8_t>(normal);
    return k;
  }
  bool shift = (mod & KMOD_SHIFT) != 0;
  // Caps Lock inverts Shift rather than setting it, so with both the A key gives 'a'.
  if ((mod & KMOD_CAPS) && normal >= 'a' && normal <= 'z') shift = !shift;
  k.character = static_cast<std::uint8_t>(shift ? key.shifted : normal);
  return k;
}

WindowAction KeyTranslator::keyEvent(SDL_Scancode code, bool pressed, bool repeat,
                                     std::uint16_t mod) {
  if (code < 0 || code >= SDL_NUM_SCANCODES) return WindowAction::None;
  const auto slot = static_cast<std::size_t>(code);
  // Tested before the modifiers, so a release is withheld even when Alt was let go first.
  if (windowKeysDown_[slot]) {
    // A window key stays the window's until it is released.
    if (!pressed) windowKeysDown_[slot] = false;
    return WindowAction::None;
  }
  if (pressed && (mod & KMOD_ALT)) {
    WindowAction action = WindowAction::None;
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) {
      action = WindowAction::ToggleFullscreen;
    } else if (code == SDL_SCANCODE_F4) {
      action = WindowAction::Close;
    }
    if (action != WindowAction::None) {
      // Claimed on a repeat too, which can come first if the key was already held when Alt went
      // down; only a fresh press gives the action.
      windowKeysDown_[slot] = true;
      return repeat ? WindowAction::None : action;
    }
  }

  const ScanSequence seq = ScanCodesFor(code, pressed);
  for (int i = 0; i < seq.count; ++i) {
    keyboard_.receiveScanCode(seq.bytes[static_cast<std::size_t>(i)]);
  }
  const PcKey key = PcKeyFor(code);
  // Repeats pass this test as well, so a held key fills the buffer again and again, as typematic
  // does.
  if (pressed && key.make != 0 && key.kind != KeyKind::Modifier) {
    keyboard_.bufferKeystroke(KeystrokeFor(key, mod));
  }
  return WindowAction::None;
}

}  // namespace td::window
