// talldrifter-render: the whole program (the dialogue, the player's mixing,
// the effects) with scripted platform parts instead of the terminal, the
// window, the keyboard, the clock and the sound card. Writes every K-th
// frame as a PNG, a table of the display registers and panel order of every
// frame, the console's bytes and the music as mixed, and exits with the
// program's exit code. Runs as fast as the machine allows.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/main_sequence.h"
#include "host/audio_output.h"
#include "host/module_player.h"
#include "host/standard_streams.h"
#include "render/render_sink.h"
#include "render/scripted_platform.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace td;
  using namespace td::render;
  OpenMissingStandardStreams();

  CLI::App cli{"Runs TallDrifter without terminal, window or sound card, driven by a script."};
  std::string outDir;
  std::string device = "p";
  std::string rate = "11000";
  std::string keysText;
  std::string clockText = "12:00:00.00";
  std::uint64_t frames = 3000;
  std::uint64_t pngEvery = 1;
  cli.add_option("--out", outDir, "directory for the frames, frames.csv, console.txt, audio.wav")
      ->required();
  cli.add_option("--device", device, "the key typed at the device menu")->capture_default_str();
  cli.add_option("--rate", rate, "the line typed at the mix-rate prompt")->capture_default_str();
  cli.add_option("--keys", keysText,
                 "FRAME:EVENT,... with EVENT esc-down, esc-up, KEY-down, KEY-up "
                 "(KEY a..z, space, enter); frame 0 is the first in mode 13h. "
                 "Default: Esc down at 2 and up at 3");
  cli.add_option("--clock", clockText, "the time of day at frame 0, HH:MM:SS.CC")
      ->capture_default_str();
  cli.add_option("--frames", frames, "end the effects after this many frames")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--png-every", pngEvery, "write every K-th frame as a PNG (0: none)")
      ->capture_default_str();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : kUsageError;  // --help is not an error
  }

  std::string error;
  if (device.size() != 1) {
    std::cerr << "talldrifter-render: --device takes one key\n";
    return kUsageError;
  }
  std::optional<KeyScript> keys = ParseKeyScript(keysText.empty() ? "2:esc-down,3:esc-up" : keysText, error);
  std::optional<TimeOfDay> clockStart = keys ? ParseTimeOfDay(clockText, error) : std::nullopt;
  if (!keys || !clockStart) {
    std::cerr << "talldrifter-render: " << error << '\n';
    return kUsageError;
  }
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::cerr << "talldrifter-render: " << outDir << ": " << ec.message() << '\n';
    return 1;
  }

  Machine machine;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  RenderSink sink(machine, scroller, std::move(*keys), {outDir, frames, pngEvery});
  if (!sink.open(error)) {
    std::cerr << "talldrifter-render: " << error << '\n';
    return 1;
  }
  ScriptedConsole console(device[0], rate);
  ScriptedVideo video(machine, sink);
  EmulatedClock clock(*clockStart, video);
  // The real player, offering the Sound Blaster as a desktop with sound
  // would, but opening no device: the sink pulls the music frame by frame.
  SilentAudioOutput noDevice(true);
  ModulePlayer player(machine, console, noDevice);
  sink.setAudio([&]() -> ModuleMixer* { return player.mixer(); }, outDir + "/audio.wav");

  const NeverBreaks breaks;
  Platform platform{console, video, player, std::cerr, breaks};
  const int exitCode = RunMainSequence(platform, machine, clock, pulse, scroller, vars);

  sink.finishAudio();
  bool ok = true;
  std::ofstream dialogue(outDir + "/console.txt", std::ios::binary);
  dialogue << console.written();
  if (!dialogue.flush()) {
    std::cerr << "talldrifter-render: " << outDir << "/console.txt: write error\n";
    ok = false;
  }
  if (!sink.error().empty()) {
    std::cerr << "talldrifter-render: " << sink.error() << '\n';
    ok = false;
  }
  return ok ? exitCode : (exitCode != 0 ? exitCode : 1);
}
