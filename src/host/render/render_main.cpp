// talldrifter-render: the whole program (the dialogue, the player's mixing,
// the effects) with scripted platform parts instead of the terminal, the
// window, the keyboard, the clock and the sound card. Writes every K-th
// frame as a PNG, a table of the display registers and panel order of every
// frame, the console's bytes and the music as mixed, and a video file of
// the run with its sound, and exits with the program's exit code. Runs as
// fast as the machine allows.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/main_sequence.h"
#include "host/audio_output.h"
#include "host/media/video_encoder.h"
#include "host/module_player.h"
#include "host/standard_streams.h"
#include "render/render_sink.h"
#include "render/scripted_platform.h"

namespace {

constexpr int kUsageError = 2;

// "WxH", both even, 16 to 7680 by 16 to 4320.
bool ParseVideoSize(const std::string& text, td::media::VideoSettings& settings) {
  unsigned w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%5ux%5u%c", &w, &h, &tail) != 2) return false;
  if (w < 16 || h < 16 || w > 7680 || h > 4320 || w % 2 != 0 || h % 2 != 0) return false;
  settings.width = static_cast<int>(w);
  settings.height = static_cast<int>(h);
  return true;
}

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
  std::string videoPath;
  std::string videoSize = "1280x960";
  int videoFps = 0;
  auto* out = cli.add_option("--out", outDir,
                             "directory for the frames, frames.csv, console.txt, audio.wav");
  auto* videoOption = cli.add_option("--video", videoPath,
                               "also write the run as a video with its sound: .mkv (lossless), "
                               ".mp4 (H.264 + AAC, for browsers) or .webm (VP9 + Opus)");
  cli.add_option("--video-size", videoSize,
                 "the video's width x height, even; the picture as a window of that size shows it")
      ->capture_default_str();
  cli.add_option("--video-fps", videoFps,
                 "the video's frames per second when not the VGA's 70.086, e.g. 60: frames are "
                 "dropped evenly")
      ->check(CLI::Range(1, 70));
  out->required(false);
  // Either or both.
  cli.callback([&] {
    if (out->count() == 0 && videoOption->count() == 0) throw CLI::RequiredError("--out or --video");
  });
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
  media::VideoSettings videoSettings;
  videoSettings.fps = videoFps;
  if (!videoPath.empty()) {
    if (!media::ContainerFor(videoPath)) {
      std::cerr << "talldrifter-render: --video: the name must end in .mkv, .mp4 or .webm\n";
      return kUsageError;
    }
    if (!ParseVideoSize(videoSize, videoSettings)) {
      std::cerr << "talldrifter-render: --video-size: expected WIDTHxHEIGHT, even, "
                   "from 16x16 to 7680x4320\n";
      return kUsageError;
    }
  }
  const bool files = !outDir.empty();
  if (!files) pngEvery = 0;
  std::error_code ec;
  if (files) std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::cerr << "talldrifter-render: " << outDir << ": " << ec.message() << '\n';
    return 1;
  }

  Machine machine;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  RenderSink sink(machine, scroller, std::move(*keys), {outDir, frames, pngEvery});
  if (files && !sink.open(error)) {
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
  sink.setAudio([&]() -> ModuleMixer* { return player.mixer(); },
                files ? outDir + "/audio.wav" : std::string());
  if (!videoPath.empty()) sink.setVideo(videoPath, videoSettings);
  ProgressBar progress(ProgressBar::TerminalOrNull(), frames);
  sink.setProgress(&progress);

  const NeverBreaks breaks;
  Platform platform{console, video, player, std::cerr, breaks};
  const int exitCode = RunMainSequence(platform, machine, clock, pulse, scroller, vars);

  sink.finishAudio();
  sink.finishVideo();
  progress.finish();
  bool ok = true;
  if (files) {
    std::ofstream dialogue(outDir + "/console.txt", std::ios::binary);
    dialogue << console.written();
    if (!dialogue.flush()) {
      std::cerr << "talldrifter-render: " << outDir << "/console.txt: write error\n";
      ok = false;
    }
  }
  if (!sink.error().empty()) {
    std::cerr << "talldrifter-render: " << sink.error() << '\n';
    ok = false;
  }
  return ok ? exitCode : (exitCode != 0 ? exitCode : 1);
}
