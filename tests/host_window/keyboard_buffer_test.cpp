// The BIOS keystroke buffer as the window fills it.
#include <gtest/gtest.h>

#include "machine/keyboard.h"

namespace td {
namespace {

Keystroke Key(int i) {
  return {static_cast<std::uint8_t>(0x10 + i), static_cast<std::uint8_t>('a' + i)};
}

TEST(KeystrokeBuffer, HoldsFifteenAndDropsTheNewestWhenFull) {
  Keyboard kb;
  EXPECT_FALSE(kb.keystrokeWaiting());
  for (int i = 0; i < 17; ++i) kb.bufferKeystroke(Key(i));
  EXPECT_EQ(kb.keystrokesWaiting(), 15);
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(kb.keystrokeWaiting());
    const Keystroke k = kb.readKeystroke();
    EXPECT_EQ(k.scanCode, Key(i).scanCode);
    EXPECT_EQ(k.character, Key(i).character);
  }
  EXPECT_FALSE(kb.keystrokeWaiting());
}

TEST(KeystrokeBuffer, ReadsInOrderAcrossTheRingsWrap) {
  Keyboard kb;
  int next = 0, expect = 0;
  // Ten keystrokes in and out per round take head and tail round the 16
  // slots several times, at every offset.
  for (int round = 0; round < 16; ++round) {
    for (int i = 0; i < 10; ++i) kb.bufferKeystroke(Key(next++ % 20));
    EXPECT_EQ(kb.keystrokesWaiting(), 10);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(kb.keystrokeWaiting());
      EXPECT_EQ(kb.readKeystroke().scanCode, Key(expect++ % 20).scanCode);
    }
    EXPECT_FALSE(kb.keystrokeWaiting());
  }
}

TEST(KeystrokeBuffer, FlushEmptiesItAndItFillsAgain) {
  Keyboard kb;
  for (int i = 0; i < 15; ++i) kb.bufferKeystroke(Key(i));
  // The main routine's key flush: read while one is waiting.
  while (kb.keystrokeWaiting()) kb.readKeystroke();
  EXPECT_EQ(kb.keystrokesWaiting(), 0);
  for (int i = 0; i < 15; ++i) kb.bufferKeystroke(Key(i + 3));
  kb.bufferKeystroke(Key(0));  // dropped
  EXPECT_EQ(kb.keystrokesWaiting(), 15);
  EXPECT_EQ(kb.readKeystroke().scanCode, Key(3).scanCode);
}

TEST(KeystrokeBuffer, ReadingDoesNotChangePort60) {
  Keyboard kb;
  kb.receiveScanCode(0x01);
  kb.bufferKeystroke({0x01, 0x1B});
  kb.readKeystroke();
  EXPECT_EQ(kb.lastScanCode(), 0x01);
  EXPECT_EQ(kb.lastScanCode(), 0x01);  // reading port 0x60 consumes nothing
}

}  // namespace
}  // namespace td
