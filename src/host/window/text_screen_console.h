// The console on the emulated text screen, for a program started without a
// terminal: what is written goes through the BIOS teletype into text
// memory, keys come from the BIOS keystroke buffer that the window fills,
// as the dialogue ran on a PC's one screen.
//
// While it waits for a key, the emulated machine runs on one frame at a
// time; the card's frame sink (the window) paces the frames to the VGA's
// rate and hands the window's key events to the keyboard; told of the
// wait (Machine::setKeyWait), it may sleep across frames that change
// nothing and run them at once when it wakes. So this class
// knows no real time and no SDL: the same keys at the same frames give the
// same screen.
#pragma once

#include <optional>

#include "app/platform.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace td::window {

class TextScreenConsole final : public Console {
 public:
  // Created by main; reads keys only while the card is in text mode and
  // has a frame sink. `breaks`: the program's break flag.
  TextScreenConsole(Machine& machine, const BreakFlag& breaks) : machine_(machine), breaks_(breaks) {}

  void write(std::string_view text) override;
  // Keys without a character (arrows, function keys) are passed over. A
  // closed window ends the dialogue as a close does in the effects: an
  // error with exit code 0 and no message; a break (the break flag, or
  // Ctrl-C or Ctrl+Break typed in the window, as on the terminal) gives 130.
  HostResult readKey(char& key) override;
  // Echoes what is typed; Backspace takes the last character back (across
  // the start of a row the line wrapped at, as a terminal's line editing
  // does), Enter ends the line and moves to the start of the next one;
  // other control keys are ignored.
  HostResult readLine(std::string& line) override;
  void flushInput() override;
  // Blanks the screen and puts the cursor home, as the BIOS mode set does.
  void clearScreen() override;

  // Keeps the text screen shown until a key is pressed, the window closes
  // or a break comes, or at most `frames` frames when given. For main, at
  // the end of the program: the user can read what the screen says.
  void holdScreen(std::optional<int> frames);

 private:
  enum class Wait { Key, Timeout, Closed, Break, NoScreen };
  // The next keystroke from the BIOS buffer, running the machine a frame
  // at a time until one comes (at most `frames` frames when given).
  Wait nextKeystroke(Keystroke& keystroke, std::optional<int> frames = std::nullopt);
  static HostResult Failure(Wait outcome);
  // Backspace's echo: the cursor one character back, that cell blanked.
  void eraseBack();

  Machine& machine_;
  const BreakFlag& breaks_;
};

}  // namespace td::window
