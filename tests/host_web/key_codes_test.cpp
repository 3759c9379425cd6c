/*
 * Checks the way from a browser's key names to the scan codes the program's keyboard sees.
 * KeyForCode turns a name into a Key, ModifiersFor unpacks the bits sent along, and HeldKeys
 * passes presses and releases on to a Keyboard, except those that belong to the page. The HeldKeys
 * tests look only at the keyboard's last scan code, so to show that nothing was sent they first
 * leave a known code there and compare it afterwards.
 */
#include "host/web/key_codes.h"

#include <gtest/gtest.h>

namespace td::web {
namespace {

TEST(KeyForCode, MapsThePlacesOfAPcKeyboard) {
  const struct {
    const char* code;
    Key key;
  } cases[] = {
      {"KeyA", Key::A},           {"KeyZ", Key::Z},
      {"Digit0", Key::Digit0},    {"Digit9", Key::Digit9},
      {"Enter", Key::Enter},      {"NumpadEnter", Key::KeypadEnter},
      {"Escape", Key::Escape},    {"Backspace", Key::Backspace},
      {"Equal", Key::Equals},     {"Quote", Key::Apostrophe},
      {"Backquote", Key::Grave},  {"IntlBackslash", Key::NonUsBackslash},
      {"F12", Key::F12},          {"ArrowLeft", Key::Left},
      {"Numpad0", Key::Keypad0},  {"NumpadDecimal", Key::KeypadPeriod},
      {"ContextMenu", Key::Application}, {"MetaRight", Key::RightGui},
      {"ShiftLeft", Key::LeftShift},     {"AltRight", Key::RightAlt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyForCode(c.code), c.key) << c.code;
}

TEST(KeyForCode, KeysAPcLacksAndUnknownCodesAreNone) {
  // Names must match exactly: wrong case or a trailing space gives None, just as an empty name
  // does.
  for (const char* code : {"", "keya", "KeyA ", "F13", "Fn", "AudioVolumeUp", "Lang1", "IntlRo",
                           "Unidentified", "NumpadEqual"}) {
    EXPECT_EQ(KeyForCode(code), Key::None) << code;
  }
}

TEST(KeyForCode, EveryKeyOfThePcKeyboardHasACode) {
  // Each Key but None has exactly one code: walk the names a page sends.
  int found = 0;
  for (const char* code :
       {"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK",
        "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV",
        "KeyW", "KeyX", "KeyY", "KeyZ", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6",
        "Digit7", "Digit8", "Digit9", "Digit0", "Enter", "Escape", "Backspace", "Tab", "Space",
        "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
        "Backquote", "Comma", "Period", "Slash", "IntlBackslash", "CapsLock", "F1", "F2", "F3",
        "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "PrintScreen", "ScrollLock",
        "Pause", "Insert", "Home", "PageUp", "Delete", "End", "PageDown", "ArrowRight",
        "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock", "NumpadDivide", "NumpadMultiply",
        "NumpadSubtract", "NumpadAdd", "NumpadEnter", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
        "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Numpad0", "NumpadDecimal",
        "ContextMenu", "ControlLeft", "ShiftLeft", "AltLeft", "MetaLeft", "ControlRight",
        "ShiftRight", "AltRight", "MetaRight"}) {
    const Key key = KeyForCode(code);
    EXPECT_NE(key, Key::None) << code;
    // With the names in enum order, KeyA must be 1, KeyB 2 and so on; a swapped, skipped or
    // doubled key breaks the sequence here.
    EXPECT_EQ(static_cast<int>(key), found + 1) << code;  // in the order of keys.h
    ++found;
  }
  // The 105 names leave Count at 106, so a Key added at the end of the enum fails here until its
  // name joins the list.
  EXPECT_EQ(found + 1, static_cast<int>(Key::Count));
}

TEST(ModifiersFor, ReadsThePagesBits) {
  const KeyModifiers m = ModifiersFor(kShift | kAlt | kNumLock);
  EXPECT_TRUE(m.shift);
  EXPECT_FALSE(m.ctrl);
  EXPECT_TRUE(m.alt);
  EXPECT_FALSE(m.capsLock);
  EXPECT_TRUE(m.numLock);
}

TEST(HeldKeys, SendsPressesAndReleasesAsScanCodes) {
  Keyboard keyboard;
  HeldKeys keys(keyboard);
  // An empty result means the page has nothing to do for this key.
  EXPECT_FALSE(keys.event("Escape", true, 0));
  EXPECT_EQ(keyboard.lastScanCode(), 0x01);
  EXPECT_FALSE(keys.event("Escape", false, 0));
  // A release is the press code with the top bit set: 0x01 becomes 0x81.
  EXPECT_EQ(keyboard.lastScanCode(), 0x81);
}

TEST(HeldKeys, UnknownKeysAndStrayReleasesAreIgnored) {
  Keyboard keyboard;
  HeldKeys keys(keyboard);
  (void)keys.event("KeyA", true, 0);
  const std::uint8_t before = keyboard.lastScanCode();
  (void)keys.event("AudioVolumeUp", true, 0);
  (void)keys.event("Escape", false, 0);  // pressed before the page had the focus
  // A release sent for Escape would have left 0x81 here.
  EXPECT_EQ(keyboard.lastScanCode(), before);
}

TEST(HeldKeys, AltEnterIsThePagesWithItsRepeatsAndRelease) {
  Keyboard keyboard;
  HeldKeys keys(keyboard);
  (void)keys.event("AltLeft", true, kAlt);
  const std::uint8_t alt = keyboard.lastScanCode();
  EXPECT_EQ(keys.event("Enter", true, kAlt), PageAction::ToggleFullscreen);
  EXPECT_EQ(keys.event("Enter", true, kAlt), PageAction::ToggleFullscreen);  // a repeat
  (void)keys.event("Enter", false, kAlt);
  // Neither the presses nor the release of Enter reached the keyboard, so Alt's code is still the
  // last.
  EXPECT_EQ(keyboard.lastScanCode(), alt);
  // The next Enter is the program's again.
  (void)keys.event("Enter", true, 0);
  // AltLeft has not been released at this point; the 0 passed with the event, not the held key,
  // makes this a plain Enter.
  EXPECT_EQ(keyboard.lastScanCode(), 0x1C);
}

TEST(HeldKeys, LosingTheFocusReleasesWhatIsHeld) {
  Keyboard keyboard;
  HeldKeys keys(keyboard);
  (void)keys.event("Escape", true, 0);
  keys.releaseAll();
  EXPECT_EQ(keyboard.lastScanCode(), 0x81);
  // Its release, arriving later, is not sent twice.
  (void)keys.event("KeyA", true, 0);
  // KeyA's press replaces the 0x81, so that a second release of Escape would show up.
  const std::uint8_t a = keyboard.lastScanCode();
  (void)keys.event("Escape", false, 0);
  EXPECT_EQ(keyboard.lastScanCode(), a);
}

}  // namespace
}  // namespace td::web
