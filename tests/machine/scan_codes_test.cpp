/*
 * Checks three lookups of the scan code module against fixed tables: the bytes a key sends on
 * press and release, the make code and prefix flag behind them, and the scan code and character
 * the BIOS reports under given modifiers. The first test covers whole byte sequences for chosen
 * keys. The second walks the entire key enumeration looking for clashes, and the third feeds each
 * PcKeyFor result into KeystrokeFor, as a caller has to. The tests keep no state between them, so
 * their order does not matter.
 */
#include "machine/scan_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace td {
namespace {

// Takes only the first `count` bytes, so whatever lies behind them in the array cannot affect a
// comparison.
std::vector<int> Bytes(const ScanSequence& s) {
  return {s.bytes.begin(), s.bytes.begin() + s.count};
}

// An empty `press` or `release` is itself an expectation: that event must send no bytes.
struct ScanCase {
  Key key;
  std::vector<int> press;
  std::vector<int> release;
};

TEST(ScanCodes, SetOneMakeAndBreakCodes) {
  // A release byte is the make code with bit 7 set, so 0x1E becomes 0x9E, and a prefix is sent
  // again unchanged. PrintScreen releases its two codes in the reverse order of the press. None
  // and Count stand for no key and must give empty sequences.
  const ScanCase cases[] = {
      {Key::Escape, {0x01}, {0x81}},
      {Key::A, {0x1E}, {0x9E}},
      {Key::Z, {0x2C}, {0xAC}},
      {Key::P, {0x19}, {0x99}},
      {Key::Digit1, {0x02}, {0x82}},
      {Key::Digit0, {0x0B}, {0x8B}},
      {Key::Enter, {0x1C}, {0x9C}},
      {Key::Space, {0x39}, {0xB9}},
      {Key::Backspace, {0x0E}, {0x8E}},
      {Key::Grave, {0x29}, {0xA9}},
      {Key::NonUsBackslash, {0x56}, {0xD6}},
      {Key::F1, {0x3B}, {0xBB}},
      {Key::F10, {0x44}, {0xC4}},
      {Key::F11, {0x57}, {0xD7}},
      {Key::F12, {0x58}, {0xD8}},
      {Key::LeftShift, {0x2A}, {0xAA}},
      {Key::RightShift, {0x36}, {0xB6}},
      {Key::LeftCtrl, {0x1D}, {0x9D}},
      {Key::LeftAlt, {0x38}, {0xB8}},
      {Key::CapsLock, {0x3A}, {0xBA}},
      {Key::Keypad7, {0x47}, {0xC7}},
      {Key::KeypadMultiply, {0x37}, {0xB7}},
      // Keys of the enhanced keyboard come after the 0xE0 prefix, so the
      // last byte sent (what port 0x60 shows) is the plain code.
      {Key::RightCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {Key::RightAlt, {0xE0, 0x38}, {0xE0, 0xB8}},
      {Key::Up, {0xE0, 0x48}, {0xE0, 0xC8}},
      {Key::Left, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {Key::Delete, {0xE0, 0x53}, {0xE0, 0xD3}},
      {Key::KeypadEnter, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {Key::KeypadDivide, {0xE0, 0x35}, {0xE0, 0xB5}},
      {Key::LeftGui, {0xE0, 0x5B}, {0xE0, 0xDB}},
      {Key::PrintScreen, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // Pause sends make and break at once and nothing on the release.
      {Key::Pause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {Key::None, {}, {}},
      {Key::Count, {}, {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(Bytes(ScanCodesFor(c.key, true)), c.press);
    EXPECT_EQ(Bytes(ScanCodesFor(c.key, false)), c.release);
  }
}

TEST(ScanCodes, EveryKeyHasADistinctMakeCode) {
  // Only Pause and Num Lock share a code (Pause sends it inside its own
  // sequence); the same code with and without the prefix is two keys.
  std::array<int, 512> owner{};
  // Zero in `owner` marks a free slot, so the walk starts at 1; a key numbered 0 could not be
  // recorded.
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    const PcKey pc = PcKeyFor(static_cast<Key>(k));
    SCOPED_TRACE(k);
    ASSERT_NE(pc.make, 0);
    EXPECT_LT(pc.make, 0x80);
    // Prefixed codes go to the upper half: 0x48 alone uses slot 72, 0xE0 0x48 uses slot 328.
    const auto slot = static_cast<std::size_t>(pc.make + (pc.extended ? 256 : 0));
    if (owner[slot] != 0) {
      // Accepts the shared code only when Pause comes first in the enumeration; swapping the two
      // enumerators would fail here.
      EXPECT_TRUE(owner[slot] == static_cast<int>(Key::Pause) && k == static_cast<int>(Key::NumLock));
    }
    owner[slot] = k;
  }
}

struct CharCase {
  Key key;
  KeyModifiers modifiers;
  int character;
};

TEST(ScanCodes, BiosCharacterForModifiers) {
  constexpr KeyModifiers kNone{};
  constexpr KeyModifiers kShift{.shift = true};
  constexpr KeyModifiers kCtrl{.ctrl = true};
  constexpr KeyModifiers kAlt{.alt = true};
  constexpr KeyModifiers kCaps{.capsLock = true};
  constexpr KeyModifiers kNum{.numLock = true};
  // For Ctrl, the letters and the bracket give the low five bits of their ASCII code: 'C' is 0x43,
  // so 0x03, and '[' is 0x5B, so 0x1B. Shift and Caps Lock together cancel out on a letter.
  // Character 0 means the keystroke has none and is known by its scan code alone.
  const CharCase cases[] = {
      {Key::A, kNone, 'a'},
      {Key::A, kShift, 'A'},
      {Key::A, kCaps, 'A'},
      {Key::A, {.shift = true, .capsLock = true}, 'a'},
      {Key::Digit1, kCaps, '1'},  // Caps Lock shifts letters only
      {Key::Digit1, kShift, '!'},
      {Key::Slash, kShift, '?'},
      {Key::A, kCtrl, 0x01},
      {Key::C, kCtrl, 0x03},
      {Key::LeftBracket, kCtrl, 0x1B},
      {Key::Enter, kCtrl, '\n'},
      {Key::F1, kCtrl, 0},
      {Key::A, kAlt, 0},
      {Key::Escape, kNone, 0x1B},
      {Key::Enter, kNone, '\r'},
      {Key::Backspace, kNone, 0x08},
      {Key::Tab, kNone, '\t'},
      {Key::F5, kNone, 0},
      {Key::Up, kNone, 0},
      {Key::Keypad7, kNone, 0},
      {Key::Keypad7, kNum, '7'},
      {Key::KeypadPlus, kNone, '+'},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    const PcKey pc = PcKeyFor(c.key);
    const Keystroke k = KeystrokeFor(pc, c.modifiers);
    // The scan code must stay the plain make code whichever modifiers are held; only the character
    // changes.
    EXPECT_EQ(k.scanCode, pc.make);
    EXPECT_EQ(k.character, c.character);
  }
}

}  // namespace
}  // namespace td
