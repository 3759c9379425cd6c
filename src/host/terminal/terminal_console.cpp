/*
 * Reads keys and lines from a terminal or a redirected input and writes text to an output
 * descriptor. Key and line reads both get their bytes one at a time from a single routine that
 * waits on the input and the break descriptor together, and its outcomes become either a result or
 * an error with an exit code. The terminal's mode is switched on demand, and each mode is
 * registered with the signal code before it is set.
 */
#include "host/terminal/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/terminal/break_signal.h"

namespace td::terminal {

namespace {

constexpr char kEsc = '\x1b';
// The bytes of one escape sequence arrive together; a lone Esc is followed
// by nothing within this time.
constexpr int kSequenceGapMs = 50;

}  // namespace

TerminalConsole::TerminalConsole(const BreakFlag& breaks, int in, int out)
    : breaks_(breaks), in_(in), out_(out), inTty_(isatty(in) == 1), outTty_(isatty(out) == 1) {
  // A terminal whose settings cannot be read counts as no terminal, so no mode change is ever
  // tried without settings to go back to.
  if (inTty_ && tcgetattr(in_, &found_) != 0) inTty_ = false;
  if (inTty_) SetTerminalToRestore(in_, &found_);
}

TerminalConsole::~TerminalConsole() {
  // Restored before the registration is dropped, so a break arriving in between still finds the
  // settings to put back.
  restore();
  SetTerminalToRestore(-1, nullptr);
}

void TerminalConsole::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(out_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // output gone (closed pipe, hung-up terminal)
    // A write may take only part of the text; the rest goes out on the next round.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

TerminalConsole::Read TerminalConsole::readByte(char& byte, int timeoutMs) {
  for (;;) {
    if (breaks_.raised()) return Read::Break;
    pollfd fds[2] = {{in_, POLLIN, 0}, {breaks_.wakeFd(), POLLIN, 0}};
    const int nfds = fds[1].fd >= 0 ? 2 : 1;
    const int ready = poll(fds, static_cast<nfds_t>(nfds), timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      return Read::Failed;
    }
    // Checked again before reading: when only the wake descriptor is ready, the read below could
    // block. The handler sets the flag before it writes to the pipe.
    if (breaks_.raised()) return Read::Break;
    if (ready == 0) return Read::Timeout;
    const ssize_t n = ::read(in_, &byte, 1);
    if (n == 1) return Read::Byte;
    if (n == 0) return Read::End;
    if (errno == EINTR || errno == EAGAIN) continue;
    // A hung-up terminal reads as EIO.
    if (errno == EIO) return Read::End;
    lastErrno_ = errno;
    return Read::Failed;
  }
}

HostResult TerminalConsole::failure(Read outcome) const {
  switch (outcome) {
    case Read::End:
      return HostError{"end of input", 1};
    case Read::Break:
      return HostError{"", kExitBreak};
    default:
      return HostError{std::string("cannot read the input: ") + std::strerror(lastErrno_), 1};
  }
}

void TerminalConsole::enterKeyMode() {
  if (!inTty_ || mode_ == Mode::Keys) return;
  termios keys = found_;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_lflag |= ISIG;  // Ctrl-C stays a break
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // Registered first: a stop right after the change would otherwise resume in the previous mode
  // while mode_ says Keys.
  SetTerminalMode(keys);
  if (tcsetattr(in_, TCSANOW, &keys) == 0) mode_ = Mode::Keys;
}

void TerminalConsole::enterLineMode() {
  if (!inTty_ || mode_ == Mode::Line) return;
  termios canonical = found_;
  canonical.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
  SetTerminalMode(canonical);
  mode_ = tcsetattr(in_, TCSANOW, &canonical) == 0 ? Mode::Line : Mode::Found;
}

void TerminalConsole::restore() {
  if (!inTty_) return;
  SetTerminalMode(found_);
  tcsetattr(in_, TCSANOW, &found_);
  mode_ = Mode::Found;
}

void TerminalConsole::writePrompt(std::string_view text, Answer answer) {
  if (answer == Answer::Key) {
    // The mode changes before the prompt appears, so an answer typed at once is already handled in
    // it.
    enterKeyMode();
  } else {
    enterLineMode();
  }
  write(text);
}

HostResult TerminalConsole::readKey(char& key) {
  enterKeyMode();
  for (;;) {
    char byte = 0;
    Read r = readByte(byte, -1);
    if (r != Read::Byte) return failure(r);
    if (byte != kEsc) {
      key = byte;
      return std::nullopt;
    }
    // Esc alone, or the start of a sequence from an arrow or function key.
    char next = 0;
    r = readByte(next, kSequenceGapMs);
    if (r == Read::Timeout) {
      key = kEsc;
      return std::nullopt;
    }
    if (r != Read::Byte) return failure(r);
    if (next == '[') {
      // CSI: parameter and intermediate bytes up to a final byte 0x40..0x7E.
      do {
        // For Esc [ 1 5 ~ the digits (0x31, 0x35) continue the loop and ~ (0x7E) ends it; the
        // outer loop then waits for the next key.
        r = readByte(next, kSequenceGapMs);
        if (r == Read::Timeout) break;
        if (r != Read::Byte) return failure(r);
      } while (next < 0x40 || next > 0x7E);
    } else if (next == 'O') {
      // SS3 (F1..F4, keypad): one more byte.
      r = readByte(next, kSequenceGapMs);
      if (r != Read::Byte && r != Read::Timeout) return failure(r);
    }
    // Otherwise Alt and a key: the pair is dropped as well.
  }
}

HostResult TerminalConsole::readLine(std::string& line) {
  line.clear();
  enterLineMode();
  HostResult result;
  for (;;) {
    char byte = 0;
    const Read r = readByte(byte, -1);
    if (r == Read::End && !line.empty()) break;  // a last line without its end
    if (r != Read::Byte) {
      result = failure(r);
      break;
    }
    if (byte == '\n') break;
    line.push_back(byte);
  }
  restore();
  // No terminal echoes a redirected answer, so it is written here to show after its prompt.
  if (!result && !inTty_) {
    write(line);
    write("\r\n");
  }
  return result;
}

void TerminalConsole::flushInput() {
  if (!inTty_) return;
  restore();
  tcflush(in_, TCIFLUSH);
}

void TerminalConsole::clearScreen() {
  if (outTty_) write("\x1b[H\x1b[2J");
}

}  // namespace td::terminal
