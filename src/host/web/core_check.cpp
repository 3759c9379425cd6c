// web_core_check: the page's program with scripted keys and clock, built
// natively and for WebAssembly alike, writing one line per frame: its
// number over the run, the mode, a hash of its pixels, and the count and a
// hash of the samples mixed with it. The two builds' lines must be equal.
//   web_core_check KEYS FRAMES [OUTPUT_RATE [SAMPLES_FILE]]
//   web_core_check font
// KEYS as the page's "keys" parameter (key_script.h); FRAMES ends the run
// after that many frames; OUTPUT_RATE converts the music to that rate as
// the page does for its audio output (0, the default: the mix rate);
// SAMPLES_FILE gets all the samples, 16-bit little-endian, or with "-"
// nothing is written at all (for timing the run alone). "font" lists
// the text mode's glyphs, one line of 16 rows a character, for the
// browser tests' reading of the text screen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/web/frame_audio.h"
#include "host/web/key_codes.h"
#include "host/web/page_program.h"
#include "host/web/scripted_keys.h"
#include "vga/text_font.h"

namespace {

using namespace td;

std::uint64_t Fnv1a(const void* data, std::size_t bytes, std::uint64_t hash = 14695981039346656037u) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211u;
  return hash;
}

class CheckSink final : public web::PageSink {
 public:
  CheckSink(Machine& machine, web::KeyScript script, std::uint64_t frames, int outputRate,
            std::FILE* samples)
      : machine_(machine), script_(std::move(script)), frames_(frames), keys_(machine.keyboard),
        audio_(outputRate), samplesFile_(samples) {}

  void frameDone(const Frame& frame) override {
    const std::vector<std::int16_t>& samples = audio_.frame(mixer());
    if (!quiet_) print(frame, samples);
    if (samplesFile_ != nullptr) {
      for (const std::int16_t v : samples) {
        const auto u = static_cast<std::uint16_t>(v);
        std::fputc(u & 0xFF, samplesFile_);
        std::fputc(u >> 8, samplesFile_);
      }
    }
    web::SendScriptedKeys(script_, run_, frame, keys_);
    if (++run_ >= frames_) machine_.requestQuit();
  }
  void setQuiet() { quiet_ = true; }

 private:
  void print(const Frame& frame, const std::vector<std::int16_t>& samples) const {
    std::printf("%llu %c %016llx %zu %016llx\n", static_cast<unsigned long long>(run_),
                frame.textMode ? 't' : 'g',
                static_cast<unsigned long long>(
                    Fnv1a(frame.pixels.data(), frame.pixels.size() * sizeof(std::uint32_t))),
                samples.size(),
                static_cast<unsigned long long>(
                    Fnv1a(samples.data(), samples.size() * sizeof(std::int16_t))));
  }

  Machine& machine_;
  web::KeyScript script_;
  std::uint64_t frames_;
  std::uint64_t run_ = 0;
  web::HeldKeys keys_;
  web::FrameAudio audio_;
  std::FILE* samplesFile_;
  bool quiet_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "font") {
    for (const GlyphRows& glyph : TextFont) {
      for (const std::uint16_t row : glyph) std::printf(" %x", row);
      std::printf("\n");
    }
    return 0;
  }
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: web_core_check KEYS FRAMES [OUTPUT_RATE [SAMPLES_FILE]]\n");
    return 2;
  }
  std::optional<web::KeyScript> script = web::ParseKeyScript(argv[1]);
  const long long frames = std::atoll(argv[2]);
  const int outputRate = argc >= 4 ? std::atoi(argv[3]) : 0;
  const bool quiet = argc == 5 && std::string(argv[4]) == "-";
  std::FILE* samples = argc == 5 && !quiet ? std::fopen(argv[4], "wb") : nullptr;
  if (argc == 5 && !quiet && samples == nullptr) {
    std::fprintf(stderr, "web_core_check: cannot write %s\n", argv[4]);
    return 1;
  }
  if (!script || frames <= 0 || outputRate < 0) {
    std::fprintf(stderr, "web_core_check: bad arguments\n");
    return 2;
  }
  Machine machine;
  CheckSink sink(machine, std::move(*script), static_cast<std::uint64_t>(frames), outputRate,
                 samples);
  if (quiet) sink.setQuiet();
  SilentAudioOutput output(true);  // offers the Sound Blaster, as the page does
  const int exitCode = RunPageProgram(machine, sink, nullptr, {12, 0, 0, 0}, output);
  if (!quiet) std::printf("exit %d\n", exitCode);
  if (samples != nullptr && std::fclose(samples) != 0) {
    std::fprintf(stderr, "web_core_check: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
