/*
 * Covers the step between SDL's key events and the emulated keyboard. KeyFor and ModifiersFor turn
 * SDL's scancodes and modifier bits into the program's own key names and flags. KeyTranslator then
 * decides for each event whether it is a window command, returned as a WindowAction, or goes on to
 * the Keyboard, where the tests read it back as the last scan code or a buffered keystroke. A key
 * claimed by the window on its press stays claimed until its release, so events must be sent in
 * the order a user would cause them.
 */
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <array>
#include <vector>

namespace td::window {
namespace {

// The last row is one past SDL's highest scancode: KeyFor has to return None for it and not read
// beyond its table.
TEST(SdlKeys, ScancodesToKeyNames) {
  const struct {
    SDL_Scancode sdl;
    Key key;
  } cases[] = {
      {SDL_SCANCODE_A, Key::A},
      {SDL_SCANCODE_Z, Key::Z},
      {SDL_SCANCODE_1, Key::Digit1},
      {SDL_SCANCODE_0, Key::Digit0},
      {SDL_SCANCODE_RETURN, Key::Enter},
      {SDL_SCANCODE_ESCAPE, Key::Escape},
      {SDL_SCANCODE_BACKSLASH, Key::Backslash},
      {SDL_SCANCODE_NONUSHASH, Key::Backslash},  // the same key position
      {SDL_SCANCODE_NONUSBACKSLASH, Key::NonUsBackslash},
      {SDL_SCANCODE_F12, Key::F12},
      {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
      {SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
      {SDL_SCANCODE_KP_0, Key::Keypad0},
      {SDL_SCANCODE_RGUI, Key::RightGui},
      // Keys a PC keyboard lacks.
      {SDL_SCANCODE_F13, Key::None},
      {SDL_SCANCODE_AC_BACK, Key::None},
      {SDL_SCANCODE_UNKNOWN, Key::None},
      {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), Key::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFor(c.sdl), c.key) << SDL_GetScancodeName(c.sdl);
  }
}

// Counts how many scancodes lead to each key. A count of 0 would be a key nobody can press, and 2
// an accidental duplicate, except for Backslash, which has two scancodes by design.
TEST(SdlKeys, EveryKeyComesFromOneScancodeExceptTheSharedPosition) {
  std::array<int, static_cast<std::size_t>(Key::Count)> sources{};
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    ++sources[static_cast<std::size_t>(KeyFor(static_cast<SDL_Scancode>(code)))];
  }
  // Starts at 1 to leave out Key::None, where the scancodes without a PC key gather.
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    EXPECT_EQ(sources[static_cast<std::size_t>(k)], k == static_cast<int>(Key::Backslash) ? 2 : 1)
        << "key " << k;
  }
}

// Left and right variants end in one flag, and the right-hand bits must be enough to set it. The
// Gui bit has no flag here and must not leak into another one.
TEST(SdlKeys, ModifierState) {
  const KeyModifiers none = ModifiersFor(KMOD_NONE);
  EXPECT_FALSE(none.shift || none.ctrl || none.alt || none.capsLock || none.numLock);
  const KeyModifiers right = ModifiersFor(KMOD_RSHIFT | KMOD_RCTRL | KMOD_RALT);
  EXPECT_TRUE(right.shift && right.ctrl && right.alt);
  EXPECT_FALSE(right.capsLock || right.numLock);
  const KeyModifiers locks = ModifiersFor(KMOD_CAPS | KMOD_NUM | KMOD_LGUI);
  EXPECT_TRUE(locks.capsLock && locks.numLock);
  EXPECT_FALSE(locks.shift || locks.ctrl || locks.alt);
}

class TranslatorTest : public testing::Test {
 protected:
  // Returns what the window should do; None covers both an event passed to the keyboard and one
  // withheld from it, so tests check `keyboard` as well.
  WindowAction Press(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, true, false, mod);
  }
  WindowAction Repeat(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, true, true, mod);
  }
  WindowAction Release(SDL_Scancode code, std::uint16_t mod = KMOD_NONE) {
    return keys.keyEvent(code, false, false, mod);
  }
  // Empties the buffer, which lets a later check count only new keystrokes.
  std::vector<Keystroke> Drain() {
    std::vector<Keystroke> out;
    while (keyboard.keystrokeWaiting()) out.push_back(keyboard.readKeystroke());
    return out;
  }

  Keyboard keyboard;
  // Needs `keyboard` constructed first, hence the order of the two members.
  KeyTranslator keys{keyboard};
};

// Keypad 7 arrives as a repeat with no press before it and is still buffered, as nothing claimed
// it for the window. Its release is 0x47 + 0x80 = 0xC7. Shift itself adds no keystroke, which
// leaves two.
TEST_F(TranslatorTest, OtherKeysReachTheKeyboardWithTheirModifiers) {
  EXPECT_EQ(Press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), WindowAction::None);
  EXPECT_EQ(Press(SDL_SCANCODE_H, KMOD_LSHIFT), WindowAction::None);
  EXPECT_EQ(Repeat(SDL_SCANCODE_KP_7, KMOD_NUM), WindowAction::None);
  Release(SDL_SCANCODE_KP_7, KMOD_NUM);
  EXPECT_EQ(keyboard.lastScanCode(), 0xC7);
  const std::vector<Keystroke> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].character, 'H');
  EXPECT_EQ(got[1].character, '7');
}

TEST_F(TranslatorTest, AltEnterIsTheWindowsAndNeverReachesTheKeyboard) {
  EXPECT_EQ(Press(SDL_SCANCODE_LALT, KMOD_LALT), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0x38);  // Alt alone is an ordinary key
  EXPECT_EQ(Press(SDL_SCANCODE_RETURN, KMOD_LALT), WindowAction::ToggleFullscreen);
  // Still withheld, but without a second toggle.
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
  // The keypad's Enter is the window's with Alt too.
  EXPECT_EQ(Press(SDL_SCANCODE_KP_ENTER, KMOD_RALT), WindowAction::ToggleFullscreen);
  EXPECT_EQ(keyboard.lastScanCode(), 0x1C);  // still the held Enter's press
}

// Only Alt reaches the program: F4's release is withheld like its press, so the last code stays
// 0x38.
TEST_F(TranslatorTest, AltF4ClosesTheWindow) {
  Press(SDL_SCANCODE_RALT, KMOD_RALT);
  EXPECT_EQ(Press(SDL_SCANCODE_F4, KMOD_RALT), WindowAction::Close);
  Release(SDL_SCANCODE_F4, KMOD_RALT);
  EXPECT_EQ(keyboard.lastScanCode(), 0x38);
  EXPECT_TRUE(Drain().empty());
}

// Ctrl+F5, F6 and F7 are the captures': their presses, repeats and
// releases never reach the keyboard; the Ctrl before them does.
TEST_F(TranslatorTest, CtrlF5F6F7AreTheCapturesAndNeverReachTheKeyboard) {
  // `ctrl` is the key sent first and `mod` the state reported with the events; the translator
  // needs the second to recognise the shortcut.
  const struct {
    SDL_Scancode key;
    SDL_Scancode ctrl;
    std::uint16_t mod;
    WindowAction action;
  } cases[] = {
      {SDL_SCANCODE_F5, SDL_SCANCODE_LCTRL, KMOD_LCTRL, WindowAction::Screenshot},
      {SDL_SCANCODE_F6, SDL_SCANCODE_LCTRL, KMOD_LCTRL, WindowAction::ToggleSoundRecording},
      {SDL_SCANCODE_F7, SDL_SCANCODE_RCTRL, KMOD_RCTRL, WindowAction::ToggleVideoRecording},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    Press(c.ctrl, c.mod);
    const std::uint8_t ctrlMake = keyboard.lastScanCode();
    // Right Ctrl sends 0xE0 before 0x1D, so the last byte is the same for both Ctrl keys, and so
    // is 0x9D on release.
    EXPECT_EQ(ctrlMake, 0x1D);
    EXPECT_EQ(Press(c.key, c.mod), c.action);
    EXPECT_EQ(Repeat(c.key, c.mod), WindowAction::None);
    // Ctrl let go first: the F key's release is still the window's.
    Release(c.ctrl);
    EXPECT_EQ(keyboard.lastScanCode(), 0x9D);
    // No modifier is reported any more, so the translator must know from the press that this key
    // is the window's; otherwise the program would get a release without a press.
    EXPECT_EQ(Release(c.key), WindowAction::None);
    EXPECT_EQ(keyboard.lastScanCode(), 0x9D);
    EXPECT_TRUE(Drain().empty());
  }
  // Without Ctrl, or with Alt as well, they are the program's keys.
  EXPECT_EQ(Press(SDL_SCANCODE_F5), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0x3F);
  Release(SDL_SCANCODE_F5);
  // Ctrl held together with Alt is not the shortcut, so F6 gets through with its make code 0x40.
  EXPECT_EQ(Press(SDL_SCANCODE_F6, KMOD_LCTRL | KMOD_LALT), WindowAction::None);
  EXPECT_EQ(keyboard.lastScanCode(), 0x40);
  // One keystroke each for F5 and F6.
  EXPECT_EQ(Drain().size(), 2u);
}

// The reverse of a claimed key: Alt going down later does not take over an Enter the program
// already has, so its break code, 0x1C + 0x80 = 0x9C, is delivered.
TEST_F(TranslatorTest, KeyDownBeforeAltWasPressedIsReleasedToTheProgram) {
  // Enter went down without Alt: it is the program's, also its release.
  Press(SDL_SCANCODE_RETURN);
  Press(SDL_SCANCODE_LALT, KMOD_LALT);
  Release(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_EQ(keyboard.lastScanCode(), 0x9C);
}

}  // namespace
}  // namespace td::window
