/*
 * Runs SDL key events through the translation to a PC keyboard, from single table lookups up to
 * whole sequences of presses and releases. PcKeyFor gives a key's make code and prefix flag,
 * ScanCodesFor the bytes sent for it, and KeystrokeFor adds the modifiers to make a BIOS
 * keystroke. The fixture then drives a KeyTranslator joined to a Keyboard and looks at both
 * outputs: the last scan code, which each new one overwrites, and the keystroke buffer, which
 * keeps its entries until read. The translator remembers keys between events, so the order of
 * calls in a test matters.
 */
#include "host/window/scan_codes.h"

#include <gtest/gtest.h>

#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <vector>

namespace td::window {
namespace {

// Copies only the first `count` bytes, as the rest of the array is not part of the sequence. A
// count of 0 gives an empty vector, which equals the {} of keys that send nothing.
std::vector<int> Bytes(const ScanSequence& s) {
  return {s.bytes.begin(), s.bytes.begin() + s.count};
}

// Both sequences are complete and in sending order, prefixes included.
struct ScanCase {
  SDL_Scancode key;
  std::vector<int> press;
  std::vector<int> release;
};

// A break code is the make code plus 0x80: A is 0x1E down and 0x9E up. A 0xE0 prefix stays as it
// is and only the byte after it changes. Print Screen also reverses its two pairs on release, so
// its row cannot be derived by adding 0x80 to each code in place.
TEST(ScanCodes, SetOneMakeAndBreakCodes) {
  const ScanCase cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_P, {0x19}, {0x99}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
      {SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
      {SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_CAPSLOCK, {0x3A}, {0xBA}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
      // Keys of the enhanced keyboard come after the 0xE0 prefix, so the
      // last byte sent (what port 0x60 shows) is the plain code.
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_LGUI, {0xE0, 0x5B}, {0xE0, 0xDB}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // Pause sends make and break at once and nothing on the release.
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys a PC keyboard lacks send nothing.
      {SDL_SCANCODE_F13, {}, {}},
      {SDL_SCANCODE_AC_BACK, {}, {}},
      {SDL_SCANCODE_UNKNOWN, {}, {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(Bytes(ScanCodesFor(c.key, true)), c.press);
    EXPECT_EQ(Bytes(ScanCodesFor(c.key, false)), c.release);
  }
}

TEST(ScanCodes, EveryMappedKeyHasADistinctMakeCodeExceptSharedPositions) {
  // Two SDL keys may only share a PC key where they are one key position
  // (backslash and the ISO hash key) or the same code with and without the
  // prefix (the two Ctrl, the two Alt, the two Enter, cursor block and
  // keypad).
  std::array<int, 512> owner{};
  // Each scancode claims the slot of its PC code, and a slot claimed before means two SDL keys
  // send the same code. SDL_SCANCODE_UNKNOWN is 0 and has no PC key, so 0 can stand for an
  // unclaimed slot.
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const PcKey k = PcKeyFor(static_cast<SDL_Scancode>(code));
    if (k.make == 0) continue;
    // Bit 7 marks a release, so a make code must leave it clear.
    EXPECT_LT(k.make, 0x80) << SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    // Prefixed codes use the upper half: left Ctrl, 0x1D, takes slot 29 and right Ctrl, 0xE0 0x1D,
    // takes slot 285, so the two do not collide.
    const int slot = k.make + (k.extended ? 256 : 0);
    if (owner[static_cast<std::size_t>(slot)] != 0) {
      const auto other = static_cast<SDL_Scancode>(owner[static_cast<std::size_t>(slot)]);
      // Scancodes rise through the loop, so `other` is the lower of the pair and one order of each
      // is enough. Pause may meet Num Lock because its sequence, 0xE1 0x1D 0x45, carries Num
      // Lock's code behind a different prefix.
      const bool shared = (other == SDL_SCANCODE_BACKSLASH && code == SDL_SCANCODE_NONUSHASH) ||
                          (other == SDL_SCANCODE_PAUSE && code == SDL_SCANCODE_NUMLOCKCLEAR);
      EXPECT_TRUE(shared) << SDL_GetScancodeName(other) << " and "
                          << SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    }
    // The newest claimant replaces the old one, so a third key on a shared slot is compared with
    // the second and fails.
    owner[static_cast<std::size_t>(slot)] = code;
  }
}

struct CharCase {
  SDL_Scancode key;
  std::uint16_t mod;
  int character;
};

// Shift and Caps Lock cancel out on letters. Ctrl keeps the low five bits of a letter or bracket:
// 'c' is 0x63 and gives 0x03, '[' is 0x5B and gives 0x1B. Alt, function and cursor keys have
// character 0, and so has keypad 7 until Num Lock is on.
TEST(ScanCodes, BiosCharacterForModifiers) {
  const CharCase cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 'a'},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 'a'},
      {SDL_SCANCODE_1, KMOD_CAPS, '1'},  // Caps Lock shifts letters only
      {SDL_SCANCODE_1, KMOD_LSHIFT, '!'},
      {SDL_SCANCODE_SLASH, KMOD_RSHIFT, '?'},
      {SDL_SCANCODE_A, KMOD_LCTRL, 0x01},
      {SDL_SCANCODE_C, KMOD_RCTRL, 0x03},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1B},
      {SDL_SCANCODE_RETURN, KMOD_LCTRL, '\n'},
      {SDL_SCANCODE_F1, KMOD_LCTRL, 0},
      {SDL_SCANCODE_A, KMOD_LALT, 0},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x1B},
      {SDL_SCANCODE_RETURN, KMOD_NONE, '\r'},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x08},
      {SDL_SCANCODE_TAB, KMOD_NONE, '\t'},
      {SDL_SCANCODE_F5, KMOD_NONE, 0},
      {SDL_SCANCODE_UP, KMOD_NONE, 0},
      {SDL_SCANCODE_KP_7, KMOD_NONE, 0},
      {SDL_SCANCODE_KP_7, KMOD_NUM, '7'},
      {SDL_SCANCODE_KP_PLUS, KMOD_NONE, '+'},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(c.key) << " mod " << c.mod);
    const PcKey key = PcKeyFor(c.key);
    const Keystroke k = KeystrokeFor(key, c.mod);
    // Modifiers leave the scan code alone; it is what tells apart the keystrokes whose character
    // is 0.
    EXPECT_EQ(k.scanCode, key.make);
    EXPECT_EQ(k.character, c.character);
  }
}

class TranslatorTest : public testing::Test {
 protected:
  // The modifiers are those reported with the event, not worked out from earlier presses: a test
  // that holds Alt has to pass KMOD_LALT with each later key too.
  WindowAction Press(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, true, false, mod);
  }
  WindowAction Repeat(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, true, true, mod);
  }
  WindowAction Release(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, false, false, mod);
  }
  // Takes the keystrokes out, oldest first, so a second call returns only what was buffered since.
  std::vector<Keystroke> Drain() {
    std::vector<Keystroke> out;
    while (keyboard.keystrokeWaiting()) out.push_back(keyboard.readKeystroke());
    return out;
  }

  Keyboard keyboard;
  // Declared after `keyboard`, which it is constructed with; members are initialised in order of
  // declaration.
  KeyTranslator keys{keyboard};
};

TEST_F(TranslatorTest, NewestEventIsTheLastScanCode) {
  Press(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard.lastScanCode(), 0x01);
  // Held: the typematic repeats keep it at 1.
  Repeat(SDL_SCANCODE_ESCAPE);
  Repeat(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard.lastScanCode(), 0x01);
  // Another key pressed while Esc is held replaces it.
  Press(SDL_SCANCODE_A);
  EXPECT_EQ(keyboard.lastScanCode(), 0x1E);
  Release(SDL_SCANCODE_A);
  Release(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard.lastScanCode(), 0x81);
}

// A program that polls only after both events sees 0x81 and never the 0x01.
TEST_F(TranslatorTest, EscPressedAndReleasedBetweenTwoReadsLeavesTheRelease) {
  Press(SDL_SCANCODE_ESCAPE);
  Release(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(keyboard.lastScanCode(), 0x81);
}

TEST_F(TranslatorTest, PressesAndRepeatsAreBufferedModifiersAndReleasesAreNot) {
  Press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  Press(SDL_SCANCODE_H, KMOD_LSHIFT);
  Release(SDL_SCANCODE_H, KMOD_LSHIFT);
  Release(SDL_SCANCODE_LSHIFT);
  Press(SDL_SCANCODE_I);
  Repeat(SDL_SCANCODE_I);
  Release(SDL_SCANCODE_I);
  Press(SDL_SCANCODE_CAPSLOCK);
  Press(SDL_SCANCODE_F1);
  Press(SDL_SCANCODE_ESCAPE);
  const std::vector<Keystroke> got = Drain();
  // Five: H, i twice for the press and its repeat, F1 and Esc. Shift and Caps Lock add none. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].scanCode, 0x23);
  EXPECT_EQ(got[0].character, 'H');
  EXPECT_EQ(got[1].character, 'i');
  EXPECT_EQ(got[2].character, 'i');
  EXPECT_EQ(got[3].scanCode, 0x3B);
  EXPECT_EQ(got[3].character, 0);
  EXPECT_EQ(got[4].scanCode, 0x01);
  EXPECT_EQ(got[4].character, 0x1B);
}

TEST_F(TranslatorTest, AltEnterIsTheWindowsAndNeverReachesTheKeyboard) {
  EXPECT_EQ(Press(SDL_SCANCODE_LALT, KMOD_LALT), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0x38);  // Alt alone is an ordinary key
  EXPECT_EQ(Press(SDL_SCANCODE_RETURN, KMOD_LALT), WindowAction::ToggleFullscreen);
  // A repeat must not toggle again, or holding the keys would flip the window back and forth.
  EXPECT_EQ(Repeat(SDL_SCANCODE_RETURN, KMOD_LALT), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0x38);
  Release(SDL_SCANCODE_LALT);
  EXPECT_EQ(keyboard.lastScanCode(), 0xB8);
  // Enter's release after Alt's is still the window's.
  EXPECT_EQ(Release(SDL_SCANCODE_RETURN), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0xB8);
  EXPECT_TRUE(Drain().empty());
  // Enter on its own is the program's again.
  Press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(keyboard.lastScanCode(), 0x1C);
  EXPECT_EQ(Drain().size(), 1u);
}

// Right Alt counts as Alt too. Its bytes are 0xE0 0x38, so 0x38 still showing at the end proves
// that neither F4's make nor its break code followed.
TEST_F(TranslatorTest, AltF4ClosesTheWindow) {
  Press(SDL_SCANCODE_RALT, KMOD_RALT);
  EXPECT_EQ(Press(SDL_SCANCODE_F4, KMOD_RALT), WindowAction::Close);
  Release(SDL_SCANCODE_F4, KMOD_RALT);
  EXPECT_EQ(keyboard.lastScanCode(), 0x38);
  EXPECT_TRUE(Drain().empty());
}

// Who owns a key is settled when it goes down, not by the modifiers at its release. Were this
// release withheld, the last code would stay at Alt's 0x38 and the program would take Enter as
// still held.
TEST_F(TranslatorTest, KeyDownBeforeAltWasPressedIsReleasedToTheProgram) {
  // Enter went down without Alt: it is the program's, also its release.
  Press(SDL_SCANCODE_RETURN);
  Press(SDL_SCANCODE_LALT, KMOD_LALT);
  Release(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_EQ(keyboard.lastScanCode(), 0x9C);
}

}  // namespace
}  // namespace td::window
