/*
 * Turns a key into the bytes sent to port 0x60 and into the keystroke for the BIOS buffer. Both
 * start from one table, which is spread at compile time into an array indexed by Key.
 * Keyboard::keyEvent calls ScanCodesFor for presses and releases alike, then passes the PcKey
 * found by PcKeyFor to KeystrokeFor when the press is to be buffered. Nothing here keeps state
 * between calls; the modifiers arrive with each event.
 */
#include "machine/scan_codes.h"

#include <initializer_list>

namespace td {
namespace {

struct Entry {
  Key key;
  PcKey pc;
};

constexpr PcKey Typed(std::uint8_t make, char normal = 0, char shifted = 0) {
  return {make, false, KeyKind::Typed, normal, shifted};
}
// The same character serves with and without Shift, so Shift does not alter these keys; a
// character of 0 leaves the scan code alone to identify the key.
constexpr PcKey Ext(std::uint8_t make, char normal = 0) {
  return {make, true, KeyKind::Typed, normal, normal};
}
// Keys of this kind still send scan codes, but Keyboard::keyEvent does not buffer them. Pause
// relies on that: being a Modifier takes it to the branch that tests for Ctrl+Break.
constexpr PcKey Mod(std::uint8_t make, bool extended = false) {
  return {make, extended, KeyKind::Modifier, 0, 0};
}
// The character is the one given with Num Lock on; KeystrokeFor drops it when the lock is off.
constexpr PcKey Pad(std::uint8_t make, char numLock) {
  return {make, false, KeyKind::Keypad, numLock, numLock};
}

// Set 1 make codes of the 101/102-key keyboard, US layout.
constexpr Entry kTable[] = {
    {Key::A, Typed(0x1E, 'a', 'A')},
    {Key::B, Typed(0x30, 'b', 'B')},
    {Key::C, Typed(0x2E, 'c', 'C')},
    {Key::D, Typed(0x20, 'd', 'D')},
    {Key::E, Typed(0x12, 'e', 'E')},
    {Key::F, Typed(0x21, 'f', 'F')},
    {Key::G, Typed(0x22, 'g', 'G')},
    {Key::H, Typed(0x23, 'h', 'H')},
    {Key::I, Typed(0x17, 'i', 'I')},
    {Key::J, Typed(0x24, 'j', 'J')},
    {Key::K, Typed(0x25, 'k', 'K')},
    {Key::L, Typed(0x26, 'l', 'L')},
    {Key::M, Typed(0x32, 'm', 'M')},
    {Key::N, Typed(0x31, 'n', 'N')},
    {Key::O, Typed(0x18, 'o', 'O')},
    {Key::P, Typed(0x19, 'p', 'P')},
    {Key::Q, Typed(0x10, 'q', 'Q')},
    {Key::R, Typed(0x13, 'r', 'R')},
    {Key::S, Typed(0x1F, 's', 'S')},
    {Key::T, Typed(0x14, 't', 'T')},
    {Key::U, Typed(0x16, 'u', 'U')},
    {Key::V, Typed(0x2F, 'v', 'V')},
    {Key::W, Typed(0x11, 'w', 'W')},
    {Key::X, Typed(0x2D, 'x', 'X')},
    {Key::Y, Typed(0x15, 'y', 'Y')},
    {Key::Z, Typed(0x2C, 'z', 'Z')},
    {Key::Digit1, Typed(0x02, '1', '!')},
    {Key::Digit2, Typed(0x03, '2', '@')},
    {Key::Digit3, Typed(0x04, '3', '#')},
    {Key::Digit4, Typed(0x05, '4', '$')},
    {Key::Digit5, Typed(0x06, '5', '%')},
    {Key::Digit6, Typed(0x07, '6', '^')},
    {Key::Digit7, Typed(0x08, '7', '&')},
    {Key::Digit8, Typed(0x09, '8', '*')},
    {Key::Digit9, Typed(0x0A, '9', '(')},
    {Key::Digit0, Typed(0x0B, '0', ')')},
    {Key::Enter, Typed(0x1C, '\r', '\r')},
    {Key::Escape, Typed(0x01, 0x1B, 0x1B)},
    {Key::Backspace, Typed(0x0E, 0x08, 0x08)},
    {Key::Tab, Typed(0x0F, '\t', 0)},
    {Key::Space, Typed(0x39, ' ', ' ')},
    {Key::Minus, Typed(0x0C, '-', '_')},
    {Key::Equals, Typed(0x0D, '=', '+')},
    {Key::LeftBracket, Typed(0x1A, '[', '{')},
    {Key::RightBracket, Typed(0x1B, ']', '}')},
    {Key::Backslash, Typed(0x2B, '\\', '|')},
    {Key::Semicolon, Typed(0x27, ';', ':')},
    {Key::Apostrophe, Typed(0x28, '\'', '"')},
    {Key::Grave, Typed(0x29, '`', '~')},
    {Key::Comma, Typed(0x33, ',', '<')},
    {Key::Period, Typed(0x34, '.', '>')},
    {Key::Slash, Typed(0x35, '/', '?')},
    {Key::NonUsBackslash, Typed(0x56, '\\', '|')},  // the 102nd key
    {Key::CapsLock, Mod(0x3A)},
    {Key::F1, Typed(0x3B)},
    {Key::F2, Typed(0x3C)},
    {Key::F3, Typed(0x3D)},
    {Key::F4, Typed(0x3E)},
    {Key::F5, Typed(0x3F)},
    {Key::F6, Typed(0x40)},
    {Key::F7, Typed(0x41)},
    {Key::F8, Typed(0x42)},
    {Key::F9, Typed(0x43)},
    {Key::F10, Typed(0x44)},
    {Key::F11, Typed(0x57)},
    {Key::F12, Typed(0x58)},
    {Key::PrintScreen, Mod(0x37, true)},  // a sequence, see ScanCodesFor; never buffered
    {Key::ScrollLock, Mod(0x46)},
    {Key::Pause, Mod(0x45)},  // sent as a sequence, see ScanCodesFor
    {Key::Insert, Ext(0x52)},
    {Key::Home, Ext(0x47)},
    {Key::PageUp, Ext(0x49)},
    {Key::Delete, Ext(0x53)},
    {Key::End, Ext(0x4F)},
    {Key::PageDown, Ext(0x51)},
    {Key::Right, Ext(0x4D)},
    {Key::Left, Ext(0x4B)},
    {Key::Down, Ext(0x50)},
    {Key::Up, Ext(0x48)},
    {Key::NumLock, Mod(0x45)},
    {Key::KeypadDivide, Ext(0x35, '/')},
    {Key::KeypadMultiply, Typed(0x37, '*', '*')},
    {Key::KeypadMinus, Typed(0x4A, '-', '-')},
    {Key::KeypadPlus, Typed(0x4E, '+', '+')},
    {Key::KeypadEnter, Ext(0x1C, '\r')},
    {Key::Keypad1, Pad(0x4F, '1')},
    {Key::Keypad2, Pad(0x50, '2')},
    {Key::Keypad3, Pad(0x51, '3')},
    {Key::Keypad4, Pad(0x4B, '4')},
    {Key::Keypad5, Pad(0x4C, '5')},
    {Key::Keypad6, Pad(0x4D, '6')},
    {Key::Keypad7, Pad(0x47, '7')},
    {Key::Keypad8, Pad(0x48, '8')},
    {Key::Keypad9, Pad(0x49, '9')},
    {Key::Keypad0, Pad(0x52, '0')},
    {Key::KeypadPeriod, Pad(0x53, '.')},
    {Key::Application, Ext(0x5D)},
    {Key::LeftCtrl, Mod(0x1D)},
    {Key::LeftShift, Mod(0x2A)},
    {Key::LeftAlt, Mod(0x38)},
    {Key::LeftGui, Mod(0x5B, true)},
    {Key::RightCtrl, Mod(0x1D, true)},
    {Key::RightShift, Mod(0x36)},
    {Key::RightAlt, Mod(0x38, true)},
    {Key::RightGui, Mod(0x5C, true)},
};

// Spreads kTable over an array with one slot per Key, so a lookup needs no search and the order of
// the table does not matter. A key left out keeps make 0, which clears `complete` and stops the
// build at the static_assert. If a key were listed twice, the later entry would win.
struct Lookup {
  std::array<PcKey, static_cast<std::size_t>(Key::Count)> keys{};
  bool complete = true;  // every key but Key::None has its entry
  constexpr Lookup() {
    for (const Entry& e : kTable) keys[static_cast<std::size_t>(e.key)] = e.pc;
    // Starts at 1 because slot 0 is Key::None, whose make code stays 0. Pause and Print Screen
    // need a nonzero code here too, although ScanCodesFor sends fixed sequences for them.
    for (std::size_t k = 1; k < keys.size(); ++k) complete = complete && keys[k].make != 0;
  }
};
constexpr Lookup kLookup;
static_assert(kLookup.complete, "a key without its set 1 code");

// Appends without a bounds check: one key event may push at most the six bytes a ScanSequence
// holds, and Pause fills it exactly.
void Push(ScanSequence& s, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) s.bytes[static_cast<std::size_t>(s.count++)] = b;
}

}  // namespace

// A value outside the enumeration yields an empty PcKey, the same as Key::None, so callers test
// make for 0 instead of checking the range.
PcKey PcKeyFor(Key key) {
  const auto slot = static_cast<std::size_t>(key);
  return slot < kLookup.keys.size() ? kLookup.keys[slot] : PcKey{};
}

ScanSequence ScanCodesFor(Key key, bool pressed) {
  ScanSequence s;
  // Pause and Print Screen are handled before the table lookup, since the single code in their
  // entries would not give these sequences.
  if (key == Key::Pause) {
    // Pause sends its whole make and break sequence on the press and
    // nothing on the release.
    if (pressed) {
      Push(s, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    }
    return s;
  }
  if (key == Key::PrintScreen) {
    // Print Screen comes with a fake Shift around it.
    if (pressed) {
      Push(s, {0xE0, 0x2A, 0xE0, 0x37});
    } else {
      Push(s, {0xE0, 0xB7, 0xE0, 0xAA});
    }
    return s;
  }
  const PcKey pc = PcKeyFor(key);
  // Key::None sends nothing: count stays 0 and the keyboard's last scan code is left as it was.
  if (pc.make == 0) return s;
  if (pc.extended) Push(s, {kExtendedPrefix});
  // The prefix is the same for press and release; the break bit goes on the code after it. Right
  // has make 0x4D, so a press sends E0 4D and a release E0 CD.
  Push(s, {pressed ? pc.make : static_cast<std::uint8_t>(pc.make | kBreakBit)});
  return s;
}

// Tests the modifiers in order of precedence: Alt, then Ctrl, then the keypad's Num Lock, then
// Shift and Caps Lock. The scan code is the make code in all cases; only the character varies.
Keystroke KeystrokeFor(const PcKey& key, const KeyModifiers& modifiers) {
  Keystroke k{key.make, 0};
  // Comes before the Ctrl test, so Ctrl and Alt together also give character 0.
  if (modifiers.alt) return k;
  const char normal = key.normal;
  if (modifiers.ctrl) {
    if (normal >= 'a' && normal <= 'z') {
      // Letters map to 1..26: Ctrl+C gives 'c' - 'a' + 1 = 3.
      k.character = static_cast<std::uint8_t>(normal - 'a' + 1);
    } else {
      switch (normal) {
        case '[': k.character = 0x1B; break;
        case '\\': k.character = 0x1C; break;
        case ']': k.character = 0x1D; break;
        case '6': k.character = 0x1E; break;
        case '-': k.character = 0x1F; break;
        case '\r': k.character = '\n'; break;
        case 0x08: k.character = 0x7F; break;
        // Other keys keep character 0 but are still returned with their scan code.
        default: break;
      }
    }
    return k;
  }
  if (key.kind == KeyKind::Keypad) {
    if (modifiers.numLock) k.character = static_cast<std::uint8_t>(normal);
    return k;
  }
  bool shift = modifiers.shift;
  // Caps Lock inverts Shift for letters, so both together give 'a' again, while '1' with Caps Lock
  // alone stays '1'.
  if (modifiers.capsLock && normal >= 'a' && normal <= 'z') shift = !shift;
  k.character = static_cast<std::uint8_t>(shift ? key.shifted : normal);
  return k;
}

}  // namespace td
