// The emulated keyboard: port 0x60 and the BIOS keystroke buffer, fed by
// key events.
#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace td {
namespace {

// The i-th letter key (i < 26) and its keystroke.
Key Letter(int i) { return static_cast<Key>(static_cast<int>(Key::A) + i); }
void Type(Keyboard& kb, int i) { kb.keyEvent({Letter(i), true}); }
char LetterChar(int i) { return static_cast<char>('a' + i); }

std::vector<Keystroke> Drain(Keyboard& kb) {
  std::vector<Keystroke> out;
  while (kb.keystrokeWaiting()) out.push_back(kb.readKeystroke());
  return out;
}

TEST(KeystrokeBuffer, HoldsFifteenAndDropsTheNewestWhenFull) {
  Keyboard kb;
  EXPECT_FALSE(kb.keystrokeWaiting());
  for (int i = 0; i < 17; ++i) Type(kb, i);
  EXPECT_EQ(kb.keystrokesWaiting(), 15);
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(kb.keystrokeWaiting());
    EXPECT_EQ(kb.readKeystroke().character, LetterChar(i));
  }
  EXPECT_FALSE(kb.keystrokeWaiting());
}

TEST(KeystrokeBuffer, ReadsInOrderAcrossTheRingsWrap) {
  Keyboard kb;
  int next = 0, expect = 0;
  // Ten keystrokes in and out per round take head and tail round the 16
  // slots several times, at every offset.
  for (int round = 0; round < 16; ++round) {
    for (int i = 0; i < 10; ++i) Type(kb, next++ % 20);
    EXPECT_EQ(kb.keystrokesWaiting(), 10);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(kb.keystrokeWaiting());
      EXPECT_EQ(kb.readKeystroke().character, LetterChar(expect++ % 20));
    }
    EXPECT_FALSE(kb.keystrokeWaiting());
  }
}

TEST(KeystrokeBuffer, FlushEmptiesItAndItFillsAgain) {
  Keyboard kb;
  for (int i = 0; i < 15; ++i) Type(kb, i);
  // The main routine's key flush: read while one is waiting.
  while (kb.keystrokeWaiting()) kb.readKeystroke();
  EXPECT_EQ(kb.keystrokesWaiting(), 0);
  for (int i = 0; i < 15; ++i) Type(kb, i + 3);
  Type(kb, 0);  // dropped
  EXPECT_EQ(kb.keystrokesWaiting(), 15);
  EXPECT_EQ(kb.readKeystroke().character, LetterChar(3));
}

TEST(KeyEvents, NewestEventIsTheLastScanCodeAndReadingConsumesNothing) {
  Keyboard kb;
  kb.keyEvent({Key::Escape, true});
  EXPECT_EQ(kb.lastScanCode(), 0x01);
  // Held: the typematic repeats keep it at 1.
  kb.keyEvent({Key::Escape, true});
  EXPECT_EQ(kb.lastScanCode(), 0x01);
  // Another key pressed while Esc is held replaces it.
  kb.keyEvent({Key::A, true});
  EXPECT_EQ(kb.lastScanCode(), 0x1E);
  // Reading the keystrokes leaves port 0x60 alone.
  EXPECT_EQ(Drain(kb).size(), 3u);
  EXPECT_EQ(kb.lastScanCode(), 0x1E);
  kb.keyEvent({Key::A, false});
  kb.keyEvent({Key::Escape, false});
  EXPECT_EQ(kb.lastScanCode(), 0x81);
  // An extended key shows its plain code after the prefix.
  kb.keyEvent({Key::Up, true});
  EXPECT_EQ(kb.lastScanCode(), 0x48);
}

TEST(KeyEvents, PressesAndRepeatsAreBufferedModifiersAndReleasesAreNot) {
  Keyboard kb;
  constexpr KeyModifiers kShift{.shift = true};
  kb.keyEvent({Key::LeftShift, true, kShift});
  kb.keyEvent({Key::H, true, kShift});
  kb.keyEvent({Key::H, false, kShift});
  kb.keyEvent({Key::LeftShift, false});
  kb.keyEvent({Key::I, true});
  kb.keyEvent({Key::I, true});  // a repeat
  kb.keyEvent({Key::I, false});
  kb.keyEvent({Key::CapsLock, true});
  kb.keyEvent({Key::F1, true});
  kb.keyEvent({Key::Escape, true});
  kb.keyEvent({Key::None, true});  // a key the PC lacks: nothing
  const std::vector<Keystroke> got = Drain(kb);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].scanCode, 0x23);
  EXPECT_EQ(got[0].character, 'H');
  EXPECT_EQ(got[1].character, 'i');
  EXPECT_EQ(got[2].character, 'i');
  EXPECT_EQ(got[3].scanCode, 0x3B);
  EXPECT_EQ(got[3].character, 0);
  EXPECT_EQ(got[4].scanCode, 0x01);
  EXPECT_EQ(got[4].character, 0x1B);
  EXPECT_EQ(kb.lastScanCode(), 0x01);
}

}  // namespace
}  // namespace td
