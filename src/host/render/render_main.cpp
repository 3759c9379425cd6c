// talldrifter-render: the whole program (the dialogue, the player's mixing,
// the effects) with scripted platform parts instead of the terminal, the
// window, the keyboard, the clock and the sound card. Writes every K-th
// frame as a PNG, a table of the display registers and panel order of every
// frame, the console's bytes and the music as mixed, and a video file of
// the run with its sound, and exits with the program's exit code. Runs as
// fast as the machine allows.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/main_sequence.h"
#include "host/command_line.h"
#include "host/media/file_writer.h"
#include "host/media/video_encoder.h"
#include "host/media/video_encoder_module.h"
#include "host/render/module_file.h"
#include "host/render/output_dir.h"
#include "host/render/render_signals.h"
#include "host/render/render_sink.h"
#include "host/render/scripted_platform.h"
#include "host/render/video_target.h"
#include "host/terminal/standard_streams.h"
#include "player/audio_output.h"
#include "player/module_player.h"
#include "vga/timing.h"

namespace {

constexpr const char* kName = "talldrifter-render: ";

// A count given on the command line, from `min` to `max`.
std::optional<std::uint64_t> Count(const char* option, const std::string& text, std::uint64_t min,
                                   std::uint64_t max = td::render::kMaxFrames) {
  const std::optional<std::uint64_t> value = td::render::ParseWholeNumber(text, min, max);
  // The message is printed here, so a caller only has to stop on an empty result.
  if (!value) {
    std::cerr << kName << option << ": \"" << text << "\" is not a whole number from " << min
              << " to " << max << '\n';
  }
  return value;
}

// "WxH", both even, 16 to 7680 by 16 to 4320.
bool ParseVideoSize(const std::string& text, td::media::VideoSettings& settings) {
  unsigned w = 0, h = 0;
  char tail = 0;
  // The final %c must find nothing: 640x480p would give 3 conversions and is refused. The limit of
  // five characters keeps either number from overflowing before the range check.
  if (std::sscanf(text.c_str(), "%5ux%5u%c", &w, &h, &tail) != 2) return false;
  if (w < 16 || h < 16 || w > 7680 || h > 4320 || w % 2 != 0 || h % 2 != 0) return false;
  settings.width = static_cast<int>(w);
  settings.height = static_cast<int>(h);
  return true;
}

// What the run wrote, in one line, for a terminal.
std::string ClosingLine(const td::render::RenderSink& sink, const std::string& outDir,
                        const std::string& video) {
  const std::uint64_t frames = sink.framesDone();
  char duration[32];
  // This is the length of the run in emulated time, not the time the rendering took: 3000 frames
  // at about 70.086 a second read 42.80 s.
  std::snprintf(duration, sizeof duration, "%.2f s",
                static_cast<double>(frames) * td::vga_timing::kDotsPerFrame /
                    td::vga_timing::kDotClockHz);
  std::string line = "wrote " + std::to_string(frames) + (frames == 1 ? " frame (" : " frames (") +
                     duration + ")";
  std::vector<std::string> files;
  if (!outDir.empty()) {
    std::vector<std::string> names;
    if (const std::uint64_t pngs = sink.pngsWritten(); pngs != 0) {
      names.push_back(std::to_string(pngs) + (pngs == 1 ? " PNG file" : " PNG files"));
    }
    names.insert(names.end(), sink.filesWritten().begin(), sink.filesWritten().end());
    std::string held;
    for (const std::string& name : names) held += (held.empty() ? "" : ", ") + name;
    // Trailing slashes are stripped before one is added, so that out and out/ both show as out/.
    std::string dir = outDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    files.push_back(dir + "/ (" + held + ")");
  }
  if (sink.videoWritten()) files.push_back(video);
  // With one PNG file and a video the whole line reads: wrote 1 frame (0.01 s): out/ (1 PNG file)
  // and run.mkv.
  for (std::size_t i = 0; i < files.size(); ++i) line += (i == 0 ? ": " : " and ") + files[i];
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace td;
  using namespace td::render;
  // Done first, because a file opened while descriptor 0, 1 or 2 is closed would take that number,
  // and text meant for std::cerr could land in it.
  terminal::OpenMissingStandardStreams();
  // Before any other thread starts (signals blocked in all of them).
  media::UnfinishedFiles unfinished;
  // Declared after unfinished, which it is given, and so destroyed before it.
  RenderSignals signals(unfinished);

  CLI::App cli{"Runs TallDrifter without terminal, window or sound card, driven by a script.",
               "talldrifter-render"};
  cli.set_version_flag("--version", VersionText("talldrifter-render"));
  std::string outDir;
  bool force = false;
  std::string device = "p";
  std::string rate = "11000";
  std::string keysText;
  std::string clockText = "12:00:00.00";
  // Counts arrive as text and go through Count, which sets their range and the wording of the
  // error.
  std::string framesText = "3000";
  std::string pngEveryText = "1";
  std::string modulePath;
  std::string videoPath;
  std::string videoSize = std::to_string(media::kDefaultVideoWidth) + "x" +
                          std::to_string(media::kDefaultVideoHeight);
  std::string videoFpsText;
  std::string videoFromText = "0";
  // The option pointer is kept because its count tells an omitted --out from an empty one; outDir
  // is empty in both cases.
  auto* out = cli.add_option("--out", outDir,
                             "directory for the frames, frames.csv, console.txt, audio.wav; new "
                             "or empty, unless --force");
  cli.add_flag("--force", force,
               "write into a non-empty --out directory: the regular files of an earlier run "
               "there (NNNNNN.png, frames.csv, console.txt, audio.wav, and the hidden "
               ".unfinished-* files of a run that was killed) are deleted first; anything else "
               "stays, and a link of such a name is written through. Also replace an existing "
               "--video file");
  auto* videoOption = cli.add_option("--video", videoPath,
                               "also write the run as a video with its sound: .mkv (lossless), "
                               ".mp4 (H.264 + AAC, for browsers), .webm (VP9 + Opus) or .webp "
                               "(an animated picture without sound); an existing file only with "
                               "--force. A FIFO must have a reader when the run starts");
  videoOption->type_name("FILE");
  cli.add_option("--video-size", videoSize,
                 "the video's width x height, even; the picture as a window of that size shows it")
      ->capture_default_str();
  cli.add_option("--video-fps", videoFpsText,
                 "the video's frames per second (a whole number, 1 to 70) when not the VGA's "
                 "70.086, e.g. 60: frames are dropped evenly");
  cli.add_option("--video-from", videoFromText,
                 "the video starts at this frame (0: the first in mode 13h), before --frames")
      ->capture_default_str();
  out->required(false);
  // Either or both.
  cli.callback([&] {
    // The callback runs inside cli.parse, so this exception reaches the catch below like any other
    // parse error and ends with kExitUsage.
    if (out->count() == 0 && videoOption->count() == 0) throw CLI::RequiredError("--out or --video");
  });
  cli.add_option("--module", modulePath,
                 "the music module to play (default: ZEPSND.MOD in the current directory, else "
                 "in the installed data folder)")
      ->type_name("FILE");
  cli.add_option("--device", device, "the key typed at the device menu")->capture_default_str();
  cli.add_option("--rate", rate,
                 "the lines typed at the mix-rate prompt, each ended by a line feed, e.g. "
                 "$'4999\\n5000'")
      ->capture_default_str();
  cli.add_option("--keys", keysText,
                 "FRAME:EVENT,... in frame order, with EVENT esc-down, esc-up, KEY-down, KEY-up "
                 "(KEY a..z, space, enter; a release after its press); frame 0 is the first in "
                 "mode 13h. Default: Esc down at 2 and up at 3");
  cli.add_option("--clock", clockText, "the time of day at frame 0, HH:MM:SS.CC")
      ->capture_default_str();
  cli.add_option("--frames", framesText, "end the effects after this many frames (1 to 1000000000)")
      ->capture_default_str();
  cli.add_option("--png-every", pngEveryText,
                 "write every K-th frame as a PNG (0: none; at most 1000000000)")
      ->capture_default_str();
  cli.footer(
      "SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the run at the end of the frame: every file is "
      "finished whole, and the exit code is 128 + the signal (130 for Ctrl-C). A second one "
      "while the files are finished stops at once and removes the files not yet whole. Files "
      "are written under hidden .unfinished-* names and renamed when whole.");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // cli.exit prints the help, version or error text and returns the library's own code, of which
    // only zero or nonzero matters here.
    return cli.exit(e) == 0 ? 0 : kExitUsage;  // --help is not an error
  }

  std::string scriptError;
  if (device.size() != 1) {
    std::cerr << kName << "--device takes one key\n";
    return kExitUsage;
  }
  const std::optional<std::uint64_t> frames = Count("--frames", framesText, 1);
  // From here each count is read only when the one before it was good, so one bad option gives one
  // message and *frames below is not read while empty.
  std::optional<std::uint64_t> pngEvery =
      frames ? Count("--png-every", pngEveryText, 0) : std::nullopt;
  // Frames are numbered from 0, so --frames 100 allows a start from 0 to 99; frames is at least 1,
  // so the subtraction cannot wrap.
  const std::optional<std::uint64_t> videoFrom =
      pngEvery ? Count("--video-from", videoFromText, 0, *frames - 1) : std::nullopt;
  // 0 stands for an omitted --video-fps and cannot be typed, since the accepted range starts at 1.
  const std::optional<std::uint64_t> videoFps =
      !videoFrom ? std::nullopt
      : videoFpsText.empty() ? std::optional<std::uint64_t>(0)
                             : Count("--video-fps", videoFpsText, 1, 70);
  // Empty here means that one of the four counts was refused, and Count has already printed why.
  if (!videoFps) return kExitUsage;
  // An empty --keys gets the default script too, since only the text is looked at.
  std::optional<KeyScript> keys =
      ParseKeyScript(keysText.empty() ? "2:esc-down,3:esc-up" : keysText, scriptError);
  // Not parsed after a bad key script, so that scriptError keeps the first message.
  std::optional<TimeOfDay> clockStart = keys ? ParseTimeOfDay(clockText, scriptError) : std::nullopt;
  if (!keys || !clockStart) {
    std::cerr << kName << scriptError << '\n';
    return kExitUsage;
  }
  media::VideoSettings videoSettings;
  videoSettings.fps = static_cast<int>(*videoFps);
  if (!ParseVideoSize(videoSize, videoSettings)) {
    std::cerr << kName << "--video-size: expected WIDTHxHEIGHT, even, from 16x16 to 7680x4320\n";
    return kExitUsage;
  }
  const bool video = videoOption->count() != 0;
  VideoTarget videoTarget;
  // Checked before PrepareOutputDir, which may delete an earlier run's files: a refused video path
  // must leave them alone.
  if (HostResult failure = video ? videoTarget.check(videoPath, force) : std::nullopt) {
    std::cerr << kName << failure->message << '\n';
    return failure->exitCode;
  }
  // --out may be left out when --video is given, but not given empty.
  const bool files = out->count() != 0;
  // Without --out there is no directory for the PNGs, so --png-every has no effect.
  if (!files) pngEvery = 0;
  if (HostResult failure = files ? PrepareOutputDir(outDir, force) : std::nullopt) {
    std::cerr << kName << failure->message << '\n';
    return failure->exitCode;
  }

  Machine machine;
  PulseState pulse;
  ScrollerState scroller;
  ProgramVariables vars;
  // keys is moved from here and must not be read afterwards.
  RenderSink sink(machine, scroller, std::move(*keys), {outDir, *frames, *pngEvery}, unfinished);
  sink.setStop(&signals);
  if (HostResult failure = files ? sink.open() : std::nullopt) {
    std::cerr << kName << failure->message << '\n';
    return kExitFailure;
  }
  // device holds exactly one character by now, checked above.
  ScriptedConsole console(device[0], rate);
  ScriptedVideo scriptedVideo(machine, sink);
  EmulatedClock clock(*clockStart, scriptedVideo);
  // The real player, offering the Sound Blaster as a desktop with sound
  // would, but opening no device: the sink pulls the music frame by frame.
  SilentAudioOutput noDevice(true);
  ModulePlayer modulePlayer(machine, console, noDevice);
  // A missing module does not stop the run here: the player meets it when the program starts the
  // music, and module is kept for ModuleFailure.
  const ModuleFile module = FindModule(modulePath, InstalledDataFolder());
  PlayerOfModule player(modulePlayer, module.path);
  // The sink gets a function rather than a pointer, so that the mixer is looked up when it is
  // needed, not now, before the music has started.
  sink.setAudio([&]() -> ModuleMixer* { return modulePlayer.mixer(); },
                files ? outDir + "/" + std::string(kAudioWav) : std::string());
  // FFmpeg is loaded only now that a video is asked for.
  if (video) sink.setVideo(videoPath, videoSettings, *videoFrom, media::LoadVideoEncoder);
  ProgressBar progress(ProgressBar::TerminalOrNull(), *frames);
  sink.setProgress(&progress);

  // The program's own messages ("talldrifter: ..."), shown after the
  // progress bar has gone.
  std::ostringstream programErrors;
  Platform platform{console, scriptedVideo, player, programErrors, signals};
  int exitCode = RunMainSequence(platform, machine, clock, pulse, scroller, vars);

  // The outputs are finished before the errors and the counts are read, because a failure while
  // finishing must still reach the messages and the exit code.
  sink.finishFiles();
  sink.finishVideo();
  if (files) sink.finishConsole(console.written());
  // Must precede the messages, which would otherwise continue on the bar's line.
  progress.finish();
  std::cerr << programErrors.str();
  const std::vector<HostError>& errors = sink.errors();
  for (const HostError& error : errors) std::cerr << kName << error.message << '\n';
  // A failure with no text in programErrors still needs a reason; PlayStatus tells a module that
  // did not play from other endings.
  if (exitCode == kExitFailure && programErrors.str().empty()) {
    // The program ended in an error that it shows only on its console.
    std::cerr << kName
              << (vars.PlayStatus != kStatusPlaying
                      ? ModuleFailure(vars.PlayStatus, module)
                      : "the program ended with exit code " + std::to_string(exitCode))
              << '\n';
  }
  // A run that ended normally still fails when the sink reports an error; any other exit code of
  // the program is kept.
  if (!errors.empty() && exitCode == kExitNormal) exitCode = kExitFailure;
  // Comes last so that a signal overrides the codes above: SIGTERM, number 15, gives 143.
  if (const int signal = signals.signal(); signal != 0) {
    std::cerr << kName << RenderSignals::Name(signal) << ": stopped after " << sink.framesDone()
              << (sink.framesDone() == 1 ? " frame" : " frames")
              << (errors.empty() ? "; every file is finished" : "") << '\n';
    exitCode = 128 + signal;
  }
  // With standard error redirected this line is left out, as the progress bar is.
  if (::isatty(STDERR_FILENO)) std::cerr << kName << ClosingLine(sink, outDir, videoPath) << '\n';
  return exitCode;
}
