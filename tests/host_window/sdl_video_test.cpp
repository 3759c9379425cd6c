// The window's mode switches and event handling, on SDL's offscreen video
// driver (no display server needed), and the failure without a display.
#include "host/window/sdl_video.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/display_ops.h"
#include "host/window/sdl_keys.h"
#include "host/window/text_screen_console.h"
#include "x_keys.h"

namespace td::window {
namespace {

class RecordingConsole final : public Console {
 public:
  void write(std::string_view) override {}
  HostResult readKey(char&) override { return HostError{"no input", 1}; }
  HostResult readLine(std::string&) override { return HostError{"no input", 1}; }
  void flushInput() override {}
  void clearScreen() override { ++clears; }
  int clears = 0;
};

struct Counter final : PresentObserver {
  void frameTimed(const FrameTiming& t) override { timings.push_back(t); }
  void framePresented(const Frame&, MonoNs) override { ++presented; }
  std::vector<FrameTiming> timings;  // the program's thread
  std::atomic<int> presented{0};     // the window's thread
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// SDL loads the GL drivers with each window and unloads them at SDL_Quit;
// every load leaves the drivers' one-time allocations behind, which
// LeakSanitizer reports without a module name. Keeping the drivers loaded
// for the whole run makes them load once, and the reports go away while
// our own code stays leak-checked.
class KeepGlDriversLoaded final : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX_mesa.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
  }
};
const auto* const kKeepDrivers = testing::AddGlobalTestEnvironment(new KeepGlDriversLoaded);

void RunFrames(Machine& m, int frames) {
  for (int i = 0; i < frames; ++i) {
    const std::uint64_t before = m.vga.framesEmitted();
    while (m.vga.framesEmitted() == before) WaitVerticalRetrace(m), m.vga.advance(800);
  }
}

void PushKey(SDL_Scancode code, bool down, bool repeat = false, std::uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

class SdlVideoTest : public testing::Test {
 protected:
  ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
  Machine machine;
  RecordingConsole console;
  Counter counter;
};

TEST_F(SdlVideoTest, ModeSwitchesOpenAndCloseTheWindow) {
  SdlVideo video(machine, console);
  video.setPresentObserver(&counter);
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  EXPECT_TRUE(video.windowOpen());
  EXPECT_TRUE(machine.vga.inMode13h());
  // A picture unlike the black one the window opens with.
  SetDacColor(machine, 0, 63, 0, 0);
  RunFrames(machine, 4);
  ASSERT_EQ(counter.timings.size(), 4u);
  // Paced: consecutive frames one period apart (359,200 dots at 25.175 MHz,
  // whole nanoseconds from the anchor), the first anchoring.
  const auto sinceAnchor = [](std::int64_t k) { return k * 359'200 * 40'000 / 1'007; };
  for (std::size_t i = 1; i < counter.timings.size(); ++i) {
    const auto k = static_cast<std::int64_t>(i);
    EXPECT_GE(counter.timings[i].woke, counter.timings[i].deadline);
    EXPECT_EQ(counter.timings[i].deadline - counter.timings[i - 1].deadline,
              sinceAnchor(k) - sinceAnchor(k - 1))
        << i;
  }
  for (std::size_t i = 0; i < counter.timings.size(); ++i) EXPECT_EQ(counter.timings[i].number, i);
  EXPECT_EQ(video.setVideoMode(3), std::nullopt);
  // The window's thread has drawn at least the newest of them, and no more
  // often than frames changed.
  const auto changed = std::count_if(counter.timings.begin(), counter.timings.end(),
                                     [](const FrameTiming& t) { return t.changed; });
  EXPECT_GE(changed, 1);
  EXPECT_GE(counter.presented.load(), 1);
  EXPECT_LE(counter.presented.load(), changed);
  EXPECT_FALSE(video.windowOpen());
  EXPECT_FALSE(machine.vga.inMode13h());
  EXPECT_EQ(console.clears, 1);
  // No more frames reach the window in text mode.
  machine.vga.advance(2'000'000);
  EXPECT_EQ(counter.timings.size(), 4u);
  // And the window opens again.
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  EXPECT_TRUE(video.windowOpen());
  RunFrames(machine, 1);
  EXPECT_EQ(counter.timings.size(), 5u);
}

// Events reach the program at a frame's end, one frame after they happened
// when the window keeps up; here, without timing anything, within a few.
template <typename Done>
bool RunUntil(Machine& m, Done done) {
  for (int i = 0; i < 30 && !done(); ++i) RunFrames(m, 1);
  return done();
}

TEST_F(SdlVideoTest, KeyEventsReachTheKeyboardInOrder) {
  SdlVideo video(machine, console);
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  Keyboard& kb = machine.keyboard;
  RunFrames(machine, 1);
  PushKey(SDL_SCANCODE_ESCAPE, true);
  ASSERT_TRUE(RunUntil(machine, [&] { return kb.lastScanCode() == 0x01; }));
  // Held: a repeat keeps it at 1 and is buffered.
  PushKey(SDL_SCANCODE_ESCAPE, true, true);
  ASSERT_TRUE(RunUntil(machine, [&] { return kb.keystrokesWaiting() == 2; }));
  EXPECT_EQ(kb.lastScanCode(), 0x01);
  // Released, then another key: the newest is what port 0x60 shows.
  PushKey(SDL_SCANCODE_ESCAPE, false);
  PushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(RunUntil(machine, [&] { return kb.keystrokesWaiting() == 3; }));
  EXPECT_EQ(kb.lastScanCode(), 0x39);
  // Alt+Enter goes to the window only; F1 after it marks the end.
  PushKey(SDL_SCANCODE_RETURN, true, false, KMOD_LALT);
  PushKey(SDL_SCANCODE_RETURN, false, false, KMOD_LALT);
  PushKey(SDL_SCANCODE_F1, true);
  ASSERT_TRUE(RunUntil(machine, [&] { return kb.lastScanCode() == 0x3B; }));
  std::vector<int> buffered;
  while (kb.keystrokeWaiting()) buffered.push_back(kb.readKeystroke().scanCode);
  EXPECT_EQ(buffered, (std::vector<int>{0x01, 0x01, 0x39, 0x3B}));
  EXPECT_FALSE(machine.quitRequested());
}

TEST_F(SdlVideoTest, CloseButtonRequestsQuit) {
  SdlVideo video(machine, console);
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  RunFrames(machine, 1);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  EXPECT_TRUE(RunUntil(machine, [&] { return machine.quitRequested(); }));
}

TEST_F(SdlVideoTest, BreakFromTheTerminalRequestsQuit) {
  struct : BreakFlag {
    bool raised() const override { return set; }
    bool set = false;
  } breaks;
  SdlVideo video(machine, console);
  video.setBreakFlag(breaks);
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  RunFrames(machine, 1);
  EXPECT_FALSE(machine.quitRequested());
  breaks.set = true;
  RunFrames(machine, 1);
  EXPECT_TRUE(machine.quitRequested());
}

TEST_F(SdlVideoTest, DestructorClosesAnOpenWindow) {
  {
    SdlVideo video(machine, console);
    ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
    RunFrames(machine, 1);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // The VGA no longer points at the destroyed window.
  machine.vga.advance(1'000'000);
}

// What the window's thread drew, and which frames the program's thread
// found changed.
struct Shown final : PresentObserver {
  void frameTimed(const FrameTiming& t) override {
    if (t.changed) changedFrames.push_back(t.number);
  }
  void framePresented(const Frame& shown, MonoNs) override {
    std::lock_guard lock(mutex);
    drawn.push_back(shown.number);
  }
  std::vector<std::uint64_t> changedFrames;  // the program's thread
  // The window's thread; read after the window has closed.
  std::mutex mutex;
  std::vector<std::uint64_t> drawn;
};

// A frame identical to the picture in the window is not drawn again; a
// changed one is, and so is the same one after the window's pixels were
// lost, while frames go on unchanged. On both presentation paths.
TEST_F(SdlVideoTest, OnlyChangedOrLostPicturesAreDrawnAgain) {
  for (const char* path : {"cpu", "gpu"}) {
    SCOPED_TRACE(path);
    ScopedEnv present("TALLDRIFTER_PRESENT", path);
    Shown shown;
    SdlVideo video(machine, console);
    video.setPresentObserver(&shown);
    ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
    // Mode 13h with the DAC all 0: black, as the window was before any frame.
    RunFrames(machine, 5);
    const std::uint64_t white = machine.vga.framesEmitted();
    SetDacColor(machine, 0, 63, 63, 63);
    RunFrames(machine, 8);
    // The window loses its pixels: the same picture is drawn again.
    const std::uint64_t exposed = machine.vga.framesEmitted();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
    RunFrames(machine, 8);
    ASSERT_EQ(video.setVideoMode(3), std::nullopt);

    // The frame it turned white in, and the next one too if the change
    // came in the middle of the picture; nothing else changed.
    ASSERT_GE(shown.changedFrames.size(), 1u);
    ASSERT_LE(shown.changedFrames.size(), 2u);
    EXPECT_GE(shown.changedFrames.front(), white);
    EXPECT_LT(shown.changedFrames.back(), exposed);
    // Each changed frame drawn once (or the newer one alone), once more when
    // exposed: the number of the newest frame handed over then.
    ASSERT_GE(shown.drawn.size(), 2u);
    EXPECT_LE(shown.drawn.size(), shown.changedFrames.size() + 1);
    EXPECT_GE(shown.drawn.front(), white);
    EXPECT_GE(shown.drawn.back() + 1, exposed);
  }
}

// Every frame a card finishes, its pixels only: the reference machine's
// frames that the pictures drawn are compared with.
struct KeptFrames final : FrameSink {
  void frameDone(const Frame& frame) override { frames.push_back(frame.pixels); }
  std::vector<std::vector<std::uint32_t>> frames;
};

// The pictures the window's thread draws, with their frame numbers.
struct DrawnPictures : PresentObserver {
  void frameTimed(const FrameTiming&) override {}
  void framePresented(const Frame& shown, MonoNs) override {
    std::lock_guard lock(mutex);
    drawn.push_back({shown.number, shown.pixels});
  }
  // On the text screen: every picture drawn is `frames[its number]`, but
  // the black picture the window opened with (drawn again when exposed
  // before the first frame came), which is of mode 13h's size.
  void expectTextPicturesAre(const std::vector<std::vector<std::uint32_t>>& frames) {
    std::lock_guard lock(mutex);
    for (const auto& [number, pixels] : drawn) {
      ASSERT_LT(number, frames.size());
      if (pixels.size() != frames[number].size()) continue;
      EXPECT_EQ(pixels, frames[number]) << "frame " << number;
    }
  }
  std::mutex mutex;  // read after the window has closed
  std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>> drawn;
};

// Frames in which other rows change each time: a band of the picture that
// moves down, the rest as it was.
void ChangingRowsProgram(Machine& m, int frames) {
  for (int i = 1; i < 256; ++i) {
    SetDacColor(m, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i & 63),
                static_cast<std::uint8_t>(i >> 2), 9);
  }
  for (int f = 0; f < frames; ++f) {
    const int y = f * 7 % 200;
    for (int x = 0; x < 320; ++x) {
      m.writeVideo(static_cast<std::uint16_t>(320 * y + x), static_cast<std::uint8_t>(f * 13 + x));
    }
    RunFrames(m, 1);
  }
}

// Every picture the window draws is the card's frame of its number, pixel
// for pixel: the hand-over of changed rows and the window's thread keep
// every row of it up to date.
TEST_F(SdlVideoTest, EveryPictureDrawnIsTheFrameOfItsNumber) {
  ScopedEnv present("TALLDRIFTER_PRESENT", "cpu");
  DrawnPictures pictures;
  SdlVideo video(machine, console);
  video.setPresentObserver(&pictures);
  ASSERT_EQ(video.setVideoMode(0x13), std::nullopt);
  ChangingRowsProgram(machine, 40);
  ASSERT_EQ(video.setVideoMode(3), std::nullopt);

  KeptFrames expected;
  Machine reference;
  reference.vga.setFrameSink(&expected);
  reference.vga.enterMode13h();
  ChangingRowsProgram(reference, 40);

  EXPECT_GE(pictures.drawn.size(), 10u);
  for (const auto& [number, pixels] : pictures.drawn) {
    ASSERT_LT(number, expected.frames.size());
    EXPECT_EQ(pixels, expected.frames[number]) << "frame " << number;
  }
}

// On an X server (the window's thread then sleeps on its socket), the text
// screen's wait for a key sleeps across the frames that change nothing:
// never past the card's next blink nor the hold's last frame, on the one
// schedule, and every picture drawn is still the card's frame of its
// number.
TEST(SdlVideoOnX, TheTextScreensWaitSleepsAcrossFramesThatChangeNothing) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  ScopedEnv present("TALLDRIFTER_PRESENT", "cpu");
  struct Observer final : DrawnPictures {
    void frameTimed(const FrameTiming& t) override { timings.push_back(t); }
    std::vector<FrameTiming> timings;  // the program's thread
  } observer;
  const NeverBreaks breaks;
  constexpr int kHeld = 60;
  const auto shownText = [&](Machine& m) {
    TextScreenConsole screen(m, breaks);
    screen.write("Waiting\r\n");
    screen.holdScreen(kHeld);
  };
  Machine machine;
  TextScreenConsole screen(machine, breaks);
  SdlVideo video(machine, screen, TextScreen::Window);
  video.setPresentObserver(&observer);
  ASSERT_EQ(video.setVideoMode(3), std::nullopt);
  shownText(machine);

  KeptFrames expected;
  Machine reference;
  reference.vga.setFrameSink(&expected);
  reference.vga.enterTextMode();
  shownText(reference);

  const std::vector<FrameTiming>& t = observer.timings;
  ASSERT_EQ(t.size(), expected.frames.size());
  const std::uint64_t last = t.back().number;
  std::int64_t slept = 0;
  const auto sinceAnchor = [](std::int64_t k) { return k * 359'200 * 40'000 / 1'007; };
  for (std::size_t i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].number, i);
    EXPECT_FALSE(t[i].reanchored);
    const auto k = static_cast<std::int64_t>(i);
    EXPECT_EQ(t[i].deadline - t[0].deadline, sinceAnchor(k + 1) - sinceAnchor(1));
    const std::uint64_t upTo = t[i].number + static_cast<std::uint64_t>(t[i].sleptAcross);
    EXPECT_LT(upTo, Vga::NextBlinkChange(t[i].number));
    EXPECT_LE(upTo, last);
    slept += t[i].sleptAcross;
  }
  EXPECT_GT(slept, kHeld / 2);
  {
    std::lock_guard lock(observer.mutex);
    EXPECT_GE(observer.drawn.size(), 4u);  // the blink
  }
  observer.expectTextPicturesAre(expected.frames);
}

// A key typed on an X server while the text screen's wait sleeps across
// frames is echoed in the frames right after the one that took it: they
// are drawn and handed over at once, not left undrawn until the blink the
// sleep was to end at. The echo is the reference machine's, given the same
// keys at the same frames.
TEST(SdlVideoOnX, AKeyTypedWhileTheWaitSleepsIsEchoedAtOnce) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  ScopedEnv present("TALLDRIFTER_PRESENT", "cpu");
  struct Observer final : DrawnPictures {
    explicit Observer(Machine& m) : machine(m) {}
    void frameTimed(const FrameTiming& t) override {
      timings.push_back(t);
      waits.push_back(machine.keyWait().value_or(Machine::KeyWait{}).first);
      // Past the window's opening, whose events may cut a sleep short.
      if (t.sleptAcross == 0 || t.number < 16) return;
      std::lock_guard lock(sleepMutex);
      ++sleeps;
      slept.notify_all();
    }
    Machine& machine;
    std::vector<FrameTiming> timings;  // the program's thread
    // The first frame of the console's wait for a key, at each frame's end:
    // it waits anew after each key it takes.
    std::vector<std::uint64_t> waits;
    std::mutex sleepMutex;
    std::condition_variable slept;
    int sleeps = 0;  // sleeps across after the opening, each reported as it ends
    bool lineRead = false;  // the test's thread, once the dialogue's read returned
  };
  const NeverBreaks breaks;
  const char* const kPrompt = "Name? ";
  Machine machine;
  Observer observer(machine);
  TextScreenConsole screen(machine, breaks);
  SdlVideo video(machine, screen, TextScreen::Window);
  video.setPresentObserver(&observer);
  ASSERT_EQ(video.setVideoMode(3), std::nullopt);
  screen.write(kPrompt);

  // Each key 30 ms after a sleep across began (the one that follows the
  // report of the sleep before it): two frames into its seven.
  std::atomic<bool> sent{true};
  std::thread typist([&] {
    int seen = 0;
    for (const char* key : {"a", "b", "Return"}) {
      std::unique_lock lock(observer.sleepMutex);
      if (!observer.slept.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return observer.sleeps > seen; })) {
        sent = false;
        break;
      }
      seen = observer.sleeps;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (!SendKeyToOwnWindow(key)) {
        sent = false;
        break;
      }
      // Past that sleep: the next report is of a later one.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      lock.lock();
      seen = observer.sleeps;
    }
    if (sent) {
      // Keys the window never gathered would leave the read waiting.
      std::unique_lock lock(observer.sleepMutex);
      if (observer.slept.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return observer.lineRead; })) {
        return;
      }
    }
    SDL_Event quit{};  // the dialogue ends
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  std::string line;
  const HostResult read = screen.readLine(line);
  {
    std::lock_guard lock(observer.sleepMutex);
    observer.lineRead = true;
    observer.slept.notify_all();
  }
  typist.join();
  ASSERT_TRUE(sent) << "the keys could not be sent to the window";
  ASSERT_EQ(read, std::nullopt) << "the keys sent did not reach the dialogue";
  EXPECT_EQ(line, "ab");

  // The frames that took the two letters (Return ends the run): each the
  // one before a frame whose end sees a new wait.
  const std::vector<FrameTiming>& t = observer.timings;
  std::vector<std::uint64_t> keyFrames;
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (observer.waits[i] != observer.waits[i - 1]) keyFrames.push_back(i - 1);
  }
  ASSERT_EQ(keyFrames.size(), 2u);

  struct ReferenceSink final : FrameSink {
    explicit ReferenceSink(Machine& m, std::vector<std::pair<std::uint64_t, SDL_Scancode>> k)
        : translator(m.keyboard), keys(std::move(k)) {}
    void frameDone(const Frame& frame) override {
      frames.push_back(frame.pixels);
      for (const auto& [number, code] : keys) {
        if (number != frame.number) continue;
        translator.keyEvent(code, true, false, KMOD_NONE);
        translator.keyEvent(code, false, false, KMOD_NONE);
      }
    }
    KeyTranslator translator;
    std::vector<std::pair<std::uint64_t, SDL_Scancode>> keys;
    std::vector<std::vector<std::uint32_t>> frames;
  };
  Machine reference;
  ReferenceSink expected(reference, {{keyFrames[0], SDL_SCANCODE_A},
                                     {keyFrames[1], SDL_SCANCODE_B},
                                     {t.back().number, SDL_SCANCODE_RETURN}});
  reference.vga.setFrameSink(&expected);
  reference.vga.enterTextMode();
  TextScreenConsole referenceScreen(reference, breaks);
  referenceScreen.write(kPrompt);
  std::string referenceLine;
  ASSERT_EQ(referenceScreen.readLine(referenceLine), std::nullopt);
  ASSERT_EQ(referenceLine, "ab");
  ASSERT_EQ(expected.frames.size(), t.size());

  for (const std::uint64_t key : keyFrames) {
    SCOPED_TRACE(key);
    ASSERT_LT(key + 2, expected.frames.size());
    // The key came early in a sleep across: the frames after it up to
    // the one after the echo were to be slept across.
    std::uint64_t sleptUpTo = 0;
    for (std::uint64_t i = 0; i <= key; ++i) {
      if (t[i].sleptAcross > 0) sleptUpTo = i + static_cast<std::uint64_t>(t[i].sleptAcross);
    }
    ASSERT_GE(sleptUpTo, key + 2) << "the key came too late in its sleep across";
    // The echo shows in the first or second frame after (the beam may have
    // passed its row when it was written), ...
    EXPECT_NE(expected.frames[key + 2], expected.frames[key]);
    // ... and one of them went to the window with its rows changed.
    EXPECT_TRUE(t[key + 1].changed || t[key + 2].changed)
        << "frames " << key + 1 << " and " << key + 2 << " were not handed over changed";
  }
  observer.expectTextPicturesAre(expected.frames);
}

TEST(SdlVideoNoDisplay, FailsWithAClearMessageAndStaysInTextMode) {
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  Machine machine;
  RecordingConsole console;
  SdlVideo video(machine, console);
  const HostResult r = video.setVideoMode(0x13);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exitCode, 1);
  EXPECT_NE(r->message.find("no display"), std::string::npos) << r->message;
  EXPECT_FALSE(video.windowOpen());
  EXPECT_FALSE(machine.vga.inMode13h());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace td::window
