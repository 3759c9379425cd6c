// What a PC/AT keyboard with a US layout sends for each key: scan code set 1
// to the controller (port 0x60), and the keystroke the BIOS buffers.
#pragma once

#include <array>
#include <cstdint>

#include "machine/keys.h"

namespace td {

struct Keystroke {
  std::uint8_t scanCode = 0;
  std::uint8_t character = 0;  // 0 for keys without one
};

// What Ctrl+Break puts into the BIOS buffer; no other key gives it.
inline constexpr Keystroke kCtrlBreak{0, 0};
inline constexpr bool IsCtrlBreak(const Keystroke& k) { return k.scanCode == 0 && k.character == 0; }

// Scan code set 1: a release sends the make code plus 0x80; keys of the
// enhanced keyboard come after the 0xE0 prefix.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kBreakBit = 0x80;
inline constexpr std::uint8_t kExtendedPrefix = 0xE0;

enum class KeyKind : std::uint8_t {
  Typed,     // goes into the BIOS buffer on press and repeat
  Modifier,  // Shift, Ctrl, Alt, the locks, the Windows keys: never buffered
  Keypad,    // buffered; the character only with Num Lock on
};

struct PcKey {
  std::uint8_t make = 0;  // 0: Key::None
  bool extended = false;  // sent after an 0xE0 prefix
  KeyKind kind = KeyKind::Typed;
  char normal = 0;   // the BIOS character without Shift (0 for none)
  char shifted = 0;  // with Shift
};

PcKey PcKeyFor(Key key);

// The bytes the keyboard sends for a press (or typematic repeat) or a
// release, in order: up to six (Pause and Print Screen send sequences).
struct ScanSequence {
  std::array<std::uint8_t, 6> bytes{};
  int count = 0;
};
ScanSequence ScanCodesFor(Key key, bool pressed);

// The keystroke the BIOS would buffer for a press of `key` with the
// modifiers in force. Ctrl gives control characters, Alt none, Caps Lock
// shifts letters only.
Keystroke KeystrokeFor(const PcKey& key, const KeyModifiers& modifiers);

}  // namespace td
