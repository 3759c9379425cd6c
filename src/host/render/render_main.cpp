// talldrifter-render: the whole program (the dialogue, the player's mixing,
// the effects) with scripted platform parts instead of the terminal, the
// window, the keyboard, the clock and the sound card. Writes every K-th
// frame as a PNG, a table of the display registers and panel order of every
// frame, the console's bytes and the music as mixed, and a video file of
// the run with its sound, and exits with the program's exit code. Runs as
// fast as the machine allows.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <vector>

#include "app/main_sequence.h"
#include "player/audio_output.h"
#include "host/command_line.h"
#include "host/media/file_writer.h"
#include "host/media/video_encoder.h"
#include "player/module_player.h"
#include "host/render/output_dir.h"
#include "host/render/render_sink.h"
#include "host/render/scripted_platform.h"
#include "host/terminal/standard_streams.h"

namespace {

constexpr const char* kName = "talldrifter-render: ";

// A count given on the command line, from `min` to kMaxFrames.
std::optional<std::uint64_t> Count(const char* option, const std::string& text, std::uint64_t min) {
  const std::optional<std::uint64_t> value =
      td::render::ParseWholeNumber(text, min, td::render::kMaxFrames);
  if (!value) {
    std::cerr << kName << option << ": \"" << text << "\" is not a whole number from " << min
              << " to " << td::render::kMaxFrames << '\n';
  }
  return value;
}

// The one way out after the run: every file that failed, one line each,
// and a failure's exit code when the program itself ended well.
int Leave(int exitCode, const std::vector<td::HostError>& errors) {
  for (const td::HostError& error : errors) std::cerr << kName << error.message << '\n';
  return errors.empty() || exitCode != td::kExitNormal ? exitCode : td::kExitFailure;
}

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
  terminal::OpenMissingStandardStreams();

  CLI::App cli{"Runs TallDrifter without terminal, window or sound card, driven by a script.",
               "talldrifter-render"};
  cli.set_version_flag("--version", VersionText("talldrifter-render"));
  std::string outDir;
  bool force = false;
  std::string device = "p";
  std::string rate = "11000";
  std::string keysText;
  std::string clockText = "12:00:00.00";
  std::string framesText = "3000";
  std::string pngEveryText = "1";
  std::string videoPath;
  std::string videoSize = std::to_string(media::kDefaultVideoWidth) + "x" +
                          std::to_string(media::kDefaultVideoHeight);
  int videoFps = 0;
  std::uint64_t videoFrom = 0;
  auto* out = cli.add_option("--out", outDir,
                             "directory for the frames, frames.csv, console.txt, audio.wav; new "
                             "or empty, unless --force");
  cli.add_flag("--force", force,
               "write into a non-empty --out directory: the regular files of an earlier run "
               "there (NNNNNN.png, frames.csv, console.txt, audio.wav) are deleted first; "
               "anything else stays, and a link of such a name is written through");
  auto* videoOption = cli.add_option("--video", videoPath,
                               "also write the run as a video with its sound: .mkv (lossless), "
                               ".mp4 (H.264 + AAC, for browsers), .webm (VP9 + Opus) or .webp "
                               "(an animated picture without sound)");
  cli.add_option("--video-size", videoSize,
                 "the video's width x height, even; the picture as a window of that size shows it")
      ->capture_default_str();
  cli.add_option("--video-fps", videoFps,
                 "the video's frames per second when not the VGA's 70.086, e.g. 60: frames are "
                 "dropped evenly")
      ->check(CLI::Range(1, 70));
  cli.add_option("--video-from", videoFrom, "the video starts at this frame (0: the first in mode 13h)")
      ->capture_default_str();
  out->required(false);
  // Either or both.
  cli.callback([&] {
    if (out->count() == 0 && videoOption->count() == 0) throw CLI::RequiredError("--out or --video");
  });
  cli.add_option("--device", device, "the key typed at the device menu")->capture_default_str();
  cli.add_option("--rate", rate,
                 "the lines typed at the mix-rate prompt, each ended by a line feed, e.g. "
                 "$'4999\\n5000'")
      ->capture_default_str();
  cli.add_option("--keys", keysText,
                 "FRAME:EVENT,... with EVENT esc-down, esc-up, KEY-down, KEY-up "
                 "(KEY a..z, space, enter); frame 0 is the first in mode 13h. "
                 "Default: Esc down at 2 and up at 3");
  cli.add_option("--clock", clockText, "the time of day at frame 0, HH:MM:SS.CC")
      ->capture_default_str();
  cli.add_option("--frames", framesText, "end the effects after this many frames (1 to 1000000000)")
      ->capture_default_str();
  cli.add_option("--png-every", pngEveryText,
                 "write every K-th frame as a PNG (0: none; at most 1000000000)")
      ->capture_default_str();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : kExitUsage;  // --help is not an error
  }

  std::string scriptError;
  if (device.size() != 1) {
    std::cerr << kName << "--device takes one key\n";
    return kExitUsage;
  }
  const std::optional<std::uint64_t> frames = Count("--frames", framesText, 1);
  std::optional<std::uint64_t> pngEvery =
      frames ? Count("--png-every", pngEveryText, 0) : std::nullopt;
  if (!pngEvery) return kExitUsage;
  std::optional<KeyScript> keys =
      ParseKeyScript(keysText.empty() ? "2:esc-down,3:esc-up" : keysText, scriptError);
  std::optional<TimeOfDay> clockStart = keys ? ParseTimeOfDay(clockText, scriptError) : std::nullopt;
  if (!keys || !clockStart) {
    std::cerr << kName << scriptError << '\n';
    return kExitUsage;
  }
  media::VideoSettings videoSettings;
  videoSettings.fps = videoFps;
  if (!videoPath.empty()) {
    if (!media::ContainerFor(videoPath)) {
      std::cerr << "talldrifter-render: --video: the name must end in .mkv, .mp4, .webm or .webp\n";
      return kExitUsage;
    }
    if (!ParseVideoSize(videoSize, videoSettings)) {
      std::cerr << "talldrifter-render: --video-size: expected WIDTHxHEIGHT, even, "
                   "from 16x16 to 7680x4320\n";
      return kExitUsage;
    }
  }
  // --out may be left out when --video is given, but not given empty.
  const bool files = out->count() != 0;
  if (!files) pngEvery = 0;
  if (HostResult failure = files ? PrepareOutputDir(outDir, force) : std::nullopt) {
    std::cerr << kName << failure->message << '\n';
    return failure->exitCode;
  }

  Machine machine;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  RenderSink sink(machine, scroller, std::move(*keys), {outDir, *frames, *pngEvery});
  if (HostResult failure = files ? sink.open() : std::nullopt) {
    return Leave(kExitFailure, {*failure});
  }
  ScriptedConsole console(device[0], rate);
  ScriptedVideo video(machine, sink);
  EmulatedClock clock(*clockStart, video);
  // The real player, offering the Sound Blaster as a desktop with sound
  // would, but opening no device: the sink pulls the music frame by frame.
  SilentAudioOutput noDevice(true);
  ModulePlayer player(machine, console, noDevice);
  sink.setAudio([&]() -> ModuleMixer* { return player.mixer(); },
                files ? outDir + "/" + std::string(kAudioWav) : std::string());
  if (!videoPath.empty()) sink.setVideo(videoPath, videoSettings, videoFrom);
  ProgressBar progress(ProgressBar::TerminalOrNull(), *frames);
  sink.setProgress(&progress);

  const NeverBreaks breaks;
  Platform platform{console, video, player, std::cerr, breaks};
  const int exitCode = RunMainSequence(platform, machine, clock, pulse, scroller, vars);

  sink.finishFiles();
  sink.finishVideo();
  progress.finish();
  std::vector<HostError> errors = sink.errors();
  if (files) {
    media::FileWriter dialogue;
    // A failure to create or write the file comes back from close().
    if (!dialogue.open(outDir + "/" + std::string(kConsoleTxt))) {
      (void)dialogue.write(console.written());
    }
    if (HostResult failure = dialogue.close()) errors.push_back(*failure);
  }
  return Leave(exitCode, errors);
}
