// The program in a web page: the dialogue on the emulated text screen, the
// effects, the music mixed with the frames and played by an AudioWorklet;
// everything drawn into the page's canvas at the pace of the browser's
// animation frames, 70.086 emulated frames a second. The page (page.js)
// starts it once per run of the demo.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/web/frame_audio.h"
#include "host/web/frame_schedule.h"
#include "host/web/key_codes.h"
#include "host/web/page_glue.h"
#include "host/web/page_program.h"
#include "host/web/scripted_keys.h"

namespace {

using namespace td;

class BrowserClock final : public Clock {
 public:
  TimeOfDay timeOfDay() override { return TimeOfDayAt(web::page::TimeOfDayHundredths()); }
};

// The page always has an audio output: the worklet, opened by the first
// key (the browser lets sound start only after a gesture). It pulls
// nothing: the frame sink hands it each frame's samples.
class WorkletOutput final : public AudioOutput {
 public:
  bool present() override { return true; }
  bool start(ModuleMixer&) override { return true; }
  void stop() override {}
};

class CanvasSink final : public web::PageSink {
 public:
  // `holdAt`: a scripted run stops at that frame of mode 13h (-1: never),
  // showing it, for a test to read the canvas.
  CanvasSink(Machine& machine, std::optional<web::KeyScript> script, long long holdAt)
      : keys_(machine.keyboard), script_(std::move(script)), holdAt_(holdAt) {}

  // After each finished frame: its rows into the picture, its samples to
  // the worklet, the script's keys; then, once the frames due are run,
  // the picture to the canvas and the wait for the next animation frame.
  void frameDone(const Frame& frame) override {
    copyRows(frame);
    playAudio();
    if (script_) web::SendScriptedKeys(*script_, run_, frame, keys_);
    ++run_;
    const bool hold = !frame.textMode && holdAt_ >= 0 &&
                      frame.number == static_cast<std::uint64_t>(holdAt_);
    if (run_ < schedule_.due() && !hold) return;
    draw();
    while (hold) {
      web::page::Counters(static_cast<double>(run_), static_cast<double>(drawn_), -1);
      (void)web::page::NextAnimationFrame();
    }
    do {
      const double now = web::page::NextAnimationFrame();
      takeKeys();
      schedule_.tick(now, run_);
    } while (schedule_.due() <= run_);
    web::page::Counters(static_cast<double>(schedule_.due()), static_cast<double>(drawn_),
                        static_cast<double>(schedule_.lost()));
  }

 private:
  // The frame's changed rows as RGBA; a change of mode (of width) redraws
  // all.
  void copyRows(const Frame& frame) {
    if (frame.width != width_ || frame.height != height_) {
      width_ = frame.width;
      height_ = frame.height;
      rgba_.assign(static_cast<std::size_t>(width_ * height_), 0);
      dirty_.assign(static_cast<std::size_t>(height_), 1);
    }
    for (int y = 0; y < height_; ++y) {
      if (!frame.changedRows[static_cast<std::size_t>(y)] && !dirty_[static_cast<std::size_t>(y)]) {
        continue;
      }
      dirty_[static_cast<std::size_t>(y)] = 1;
      const std::uint32_t* from = frame.pixels.data() + static_cast<std::size_t>(y * width_);
      std::uint32_t* to = rgba_.data() + static_cast<std::size_t>(y * width_);
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t p = from[x];  // 0x00RRGGBB; the canvas wants R, G, B, A in memory
        to[x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
      }
    }
  }

  // The rows changed since the last draw, as runs of rows.
  void draw() {
    ++drawn_;
    int y = 0;
    while (y < height_) {
      if (!dirty_[static_cast<std::size_t>(y)]) {
        ++y;
        continue;
      }
      const int first = y;
      while (y < height_ && dirty_[static_cast<std::size_t>(y)]) dirty_[static_cast<std::size_t>(y++)] = 0;
      web::page::Draw(rgba_.data() + static_cast<std::size_t>(first * width_), width_, height_, first,
                      y - first);
    }
  }

  void playAudio() {
    ModuleMixer* playing = mixer();
    if (playing == nullptr) return;
    if (!audio_) {
      const int rate = web::page::AudioRate();
      if (rate <= 0) return;  // no audio output in this browser
      audio_ = std::make_unique<web::FrameAudio>(rate);
    }
    const std::vector<std::int16_t>& samples = audio_->frame(playing);
    if (!samples.empty()) web::page::PushAudio(samples.data(), static_cast<int>(samples.size()));
  }

  void takeKeys() {
    char code[32];
    for (int k; (k = web::page::TakeKey(code, sizeof code)) != -1;) {
      if (k == -2) {
        keys_.releaseAll();
      } else if (!script_) {
        (void)keys_.event(code, (k & 256) != 0, static_cast<unsigned>(k & 255));
      }
    }
  }

  web::HeldKeys keys_;
  std::optional<web::KeyScript> script_;
  long long holdAt_;
  web::FrameSchedule schedule_;
  std::uint64_t run_ = 0;
  std::uint64_t drawn_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> rgba_;
  std::vector<std::uint8_t> dirty_;
  std::unique_ptr<web::FrameAudio> audio_;
};

}  // namespace

int main() {
  std::vector<char> text(65536);
  const int length = web::page::KeyScriptText(text.data(), static_cast<int>(text.size()));
  std::optional<web::KeyScript> script;
  if (length > 0) script = web::ParseKeyScript(std::string_view(text.data(), static_cast<std::size_t>(length)));
  const int scriptedClock = web::page::ScriptedClock();
  const long long holdAt = script ? web::page::HoldAt() : -1;

  Machine machine;
  CanvasSink sink(machine, std::move(script), holdAt);
  BrowserClock browser;
  WorkletOutput output;
  const int exitCode = web::RunPageProgram(
      machine, sink, scriptedClock < 0 ? static_cast<Clock*>(&browser) : nullptr,
      TimeOfDayAt(static_cast<std::uint32_t>(scriptedClock < 0 ? 0 : scriptedClock)), output);
  web::page::Ended(exitCode);
  return exitCode;
}
