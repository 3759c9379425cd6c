// The console on the terminal (or on pipes and files): keys read one at a
// time without echo, lines read with the terminal's own editing and echo,
// and the terminal's settings put back as they were found.
#pragma once

#include <termios.h>

#include "app/platform.h"

namespace td::terminal {

class TerminalConsole final : public Console {
 public:
  // Created by main after InstallBreakHandlers; `in` and `out` stay open.
  // A raised `breaks` ends a read with the break's error.
  explicit TerminalConsole(const BreakFlag& breaks, int in = 0, int out = 1);
  // Restores the terminal's settings, on every way out.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void write(std::string_view text) override;
  // Sets the mode the answer is read in, then writes the prompt.
  void writePrompt(std::string_view text, Answer answer) override;
  // Switches the terminal to non-canonical, no-echo mode and leaves it
  // there until the next line read, input flush or screen clear, so that
  // keys typed between two reads of the menu are not echoed.
  HostResult readKey(char& key) override;
  // Canonical mode with echo for the line; when the input is not a
  // terminal, the line is echoed here so the dialogue looks the same.
  HostResult readLine(std::string& line) override;
  void flushInput() override;
  void clearScreen() override;

 private:
  enum class Read { Byte, Timeout, End, Break, Failed };
  // One byte from the input, waiting at most `timeoutMs` (-1: for ever);
  // a break wakes the wait.
  Read readByte(char& byte, int timeoutMs);
  HostResult failure(Read outcome) const;
  void enterKeyMode();
  void enterLineMode();
  void restore();

  const BreakFlag& breaks_;
  int in_;
  int out_;
  bool inTty_;
  bool outTty_;
  termios found_{};
  // Found: as the terminal was found (after a line read, a flush, a clear).
  enum class Mode { Found, Keys, Line };
  Mode mode_ = Mode::Found;
  int lastErrno_ = 0;
};

}  // namespace td::terminal
