#include "host/window/text_screen_console.h"

#include <algorithm>
#include <limits>

#include "machine/text_bios.h"

namespace td::window {

namespace {

constexpr char kBackspace = '\x08';
constexpr char kEnter = '\r';
constexpr std::uint8_t kCtrlC = 0x03;

// The wait's hint goes with the wait, on every return.
struct KeyWaitEnd {
  Machine& machine;
  ~KeyWaitEnd() { machine.setKeyWait(std::nullopt); }
};

}  // namespace

void TextScreenConsole::write(std::string_view text) {
  for (const char c : text) bios::Teletype(machine_, static_cast<std::uint8_t>(c));
}

TextScreenConsole::Wait TextScreenConsole::nextKeystroke(Keystroke& keystroke,
                                                         std::optional<int> frames) {
  // Without a sink nothing would pace the frames or bring keys: the wait
  // would spin for ever.
  if (!machine_.vga.inTextMode() || !machine_.vga.hasFrameSink()) return Wait::NoScreen;
  // The frame sink may sleep across the frames of the wait
  // (Machine::setKeyWait). The frame the beam is in may show what was
  // written before the wait on some of its lines only.
  const std::uint64_t now = machine_.vga.framesEmitted();
  machine_.setKeyWait(Machine::KeyWait{
      now + 1, frames ? now + static_cast<std::uint64_t>(std::max(*frames, 1)) - 1
                      : std::numeric_limits<std::uint64_t>::max()});
  const KeyWaitEnd end{machine_};
  for (int waited = 0;; ++waited) {
    if (breaks_.raised()) return Wait::Break;
    if (machine_.quitRequested()) return Wait::Closed;
    if (machine_.keyboard.keystrokeWaiting()) {
      keystroke = machine_.keyboard.readKeystroke();
      // Typed in the window, the terminal's break keys.
      if (keystroke.character == kCtrlC || IsCtrlBreak(keystroke)) return Wait::Break;
      return Wait::Key;
    }
    if (frames && waited >= *frames) return Wait::Timeout;
    // The BIOS waits for the keyboard; one frame passes.
    machine_.vga.advance(vga_timing::kDotsPerFrame);
  }
}

HostResult TextScreenConsole::Failure(Wait outcome) {
  switch (outcome) {
    case Wait::Closed:
      return HostError{"", kExitNormal};
    case Wait::Break:
      return HostError{"", kExitBreak};
    default:
      return HostError{"the text screen is not shown", kExitFailure};
  }
}

HostResult TextScreenConsole::readKey(char& key) {
  for (;;) {
    Keystroke k;
    const Wait w = nextKeystroke(k);
    if (w != Wait::Key) return Failure(w);
    if (k.character == 0) continue;
    key = static_cast<char>(k.character);
    return std::nullopt;
  }
}

HostResult TextScreenConsole::readLine(std::string& line) {
  line.clear();
  for (;;) {
    Keystroke k;
    const Wait w = nextKeystroke(k);
    if (w != Wait::Key) return Failure(w);
    const char c = static_cast<char>(k.character);
    if (c == kEnter) {
      write("\r\n");
      return std::nullopt;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        eraseBack();
      }
      continue;
    }
    if (k.character < 0x20 || k.character == 0x7F) continue;
    line.push_back(c);
    write(std::string_view(&c, 1));
  }
}

void TextScreenConsole::eraseBack() {
  const bios::CursorPosition at = bios::ReadCursor(machine_);
  if (at.column > 0) {
    write("\b \b");
    return;
  }
  // At a row's start the character before is the last of the row above
  // (the line wrapped there): the teletype's backspace stops at column 0.
  if (at.row == 0) return;
  const bios::CursorPosition before{at.row - 1, bios::kTextColumns - 1};
  bios::SetCursor(machine_, before);
  bios::Teletype(machine_, ' ');  // moves on to `at`, never past the last row
  bios::SetCursor(machine_, before);
}

void TextScreenConsole::flushInput() {
  while (machine_.keyboard.keystrokeWaiting()) (void)machine_.keyboard.readKeystroke();
}

void TextScreenConsole::clearScreen() {
  bios::ScrollUp(machine_, 0);
  bios::SetCursor(machine_, {});
}

void TextScreenConsole::holdScreen(std::optional<int> frames) {
  Keystroke k;
  (void)nextKeystroke(k, frames);
}

}  // namespace td::window
