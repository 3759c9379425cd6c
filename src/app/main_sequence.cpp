#include "app/main_sequence.h"

#include <cstring>
#include <string_view>

#include "app/mix_rate.h"
#include "display/display_ops.h"
#include "effects/title_screen.h"

namespace td {

namespace {

constexpr std::string_view kTitleLine = " - zEPHRa! - Part1: TallDrifter \r\n";
// Told of beside the title screen's picture, which says nothing of it.
constexpr std::string_view kTitleKeys = "Esc: go on";
constexpr std::string_view kUnderline = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n";

const char* StatusLine(std::int16_t status) {
  switch (status) {
    case kStatusNotAMod:
      return "Not a mod";
    case kStatusAlreadyPlaying:
      return "Already playing";
    case kStatusOutOfMemory:
      return "Out of memory";
    default:
      return nullptr;
  }
}

// The one way out on a host error or a break: the music stops, the window
// closes, then the message. The terminal is restored by the console itself.
class ExitPath {
 public:
  explicit ExitPath(Platform& platform) : p_(platform) {}

  bool breakRequested() const { return p_.breaks.raised(); }

  // `midLine`: the error came at a prompt, so the shell gets a fresh line.
  int leave(const HostError& error, bool midLine = false) {
    if (midLine) p_.console.write("\r\n");
    stopMusic();
    if (!inTextMode) {
      // Already on the way out: a second failure changes nothing.
      (void)p_.video.setVideoMode(kTextMode);
      inTextMode = true;
    }
    if (!error.message.empty()) p_.errors << "talldrifter: " << error.message << '\n';
    return error.exitCode;
  }

  void stopMusic() {
    if (musicStarted) p_.player.PlayerStop();
    musicStarted = false;
  }

  bool musicStarted = false;
  bool inTextMode = true;

 private:
  Platform& p_;
};

HostError WithContext(HostError error, std::string_view context) {
  if (!error.message.empty()) error.message = std::string(context) + ": " + error.message;
  return error;
}

}  // namespace

void FlushKeys(Console& console, Machine& machine) {
  console.flushInput();
  while (machine.keyboard.keystrokeWaiting()) (void)machine.keyboard.readKeystroke();
}

int RunMainSequence(Platform& platform, Machine& machine, Clock& clock, PulseState& pulse,
                    ScrollerState& scroller, ProgramVariables& vars) {
  Console& console = platform.console;
  Player& player = platform.player;
  ExitPath exit(platform);

  if (HostResult error = platform.video.setVideoMode(kTextMode)) return exit.leave(*error);  // 1
  player.PlayerInit();                                                                       // 2
  console.write(kTitleLine);                                                                 // 3
  console.write(kUnderline);                                                                 // 4
  // End of input at the menu or the prompt ends the program with code 1,
  // where the original would wait for a key for ever.
  if (HostResult error = player.PlayerSelectDevice(vars.OutputDevice)) {  // 5
    return exit.leave(WithContext(*error, "no output device chosen"), true);
  }
  vars.ModuleFileName = "ZEPSND.MOD";  // 6
  const bool sound = vars.OutputDevice != NoSoundDevice;
  if (sound) {  // 7
    if (HostResult error = ReadMixRate(console, vars.MixRate)) {
      return exit.leave(WithContext(*error, "no mix rate entered"), true);
    }
  }
  vars.SkipVolumeSlides = 0;  // 8
  vars.RepeatMode = kRepeatForEver;
  if (sound) {
    player.PlayerSetVolumes(255, 255, 255, 255);  // 9
    player.PlayerPlayFile(vars.PlayStatus, vars.OutputDevice,
                          static_cast<std::uint16_t>(vars.MixRate),
                          static_cast<std::uint8_t>(vars.SkipVolumeSlides),
                          static_cast<std::uint8_t>(vars.RepeatMode), vars.ModuleFileName);  // 10
    exit.musicStarted = vars.PlayStatus == kStatusPlaying;
  }
  if (vars.PlayStatus != kStatusPlaying) {  // 11
    if (const char* line = StatusLine(vars.PlayStatus)) {
      console.write(line);
      console.write("\r\n");
    }
    console.write(kAbortLine);
    console.write("\r\n");
    // A failure: exit code 1, where the original ended with 0.
    return kExitFailure;
  }
  if (exit.breakRequested()) return exit.leave(HostError{"", kExitBreak});

  if (HostResult error = platform.video.setVideoMode(kMode13h)) {  // 12
    return exit.leave(*error);
  }
  exit.inTextMode = false;
  FlushKeys(console, machine);                                          // 13
  UploadBasePalette(machine);                                           // 14
  platform.video.showKeyHint(kTitleKeys);
  const EffectEnd titleEnd = ShowTitleScreen(EffectsOn(machine), pulse);  // 15
  platform.video.showKeyHint("");
  if (titleEnd == EffectEnd::Esc) {
    for (std::uint16_t offset = 0; offset < mode13h::kPictureBytes; ++offset) {  // 16
      machine.writeVideo(offset, 0);
    }
    (void)RunScroller(EffectsOn(machine), scroller, pulse, clock);  // 17
  }
  // Ended by Esc, by a closed window or by a break: the way back is the same.
  ResetDisplayWindow(machine);  // 18
  machine.out(kSystemControlPort,
              static_cast<std::uint8_t>(machine.in(kSystemControlPort) &
                                        ~SystemControlPort::kSpeakerBits));  // 19
  if (HostResult error = platform.video.setVideoMode(kTextMode)) {           // 20
    exit.inTextMode = true;  // whatever the host managed, the window is gone
    return exit.leave(*error);
  }
  exit.inTextMode = true;
  FlushKeys(console, machine);                              // 21
  exit.stopMusic();                                         // 22
  return exit.breakRequested() ? kExitBreak : kExitNormal;  // 23
}

}  // namespace td
