/*
 * Works out which entries of a fixed table the found hardware supports, then lets the user pick
 * one by letter. ProbeDevices stores each present entry's table position as its number, and
 * SelectDevice derives both the letter shown and the key accepted from it. Absent devices
 * therefore leave gaps in the letters instead of shifting the later ones.
 */
#include "app/devices.h"

#include <cassert>

namespace td {

// A row's position is its device number, so rows that are never listed must stay: "Reserved" at 6
// keeps Sound Blaster at 7, letter 'h'.
const std::array<DeviceEntry, kDeviceCount> kDeviceTable = {{
    {"PC Speaker           ", PresenceRule::Always},
    {"D/A converter on LPT1", PresenceRule::PrinterPort1},
    {"D/A converter on LPT2", PresenceRule::PrinterPort2},
    {"D/A converter on LPT3", PresenceRule::PrinterPort3},
    {"D/A on 1&2   (Stereo)", PresenceRule::PrinterPort1AndPort2Or3},
    {"D/A on 1&2     (Mono)", PresenceRule::PrinterPort1AndPort2Or3},
    {"Reserved             ", PresenceRule::Never},
    {"Sound Blaster   (2?0)", PresenceRule::SoundBlaster},
    {"Mono D/A User Defined", PresenceRule::Never},
    {"Stereo D/A User Def  ", PresenceRule::Never},
    {"\"Stereo-on-1\"  (LPT?)", PresenceRule::StereoOn1},
    {"Disney Snd Src (LPT1)", PresenceRule::PrinterPort1},
    {"Disney Snd Src (LPT2)", PresenceRule::PrinterPort2},
    {"Disney Snd Src (LPT3)", PresenceRule::PrinterPort3},
    {"Quad-on-one    (LPT?)", PresenceRule::Never},
    {"No sound             ", PresenceRule::Always},
}};

namespace {

// Whether the rule holds, and the digit that replaces the name's '?'.
bool Present(PresenceRule rule, const DeviceHardware& hw, char& digit) {
  switch (rule) {
    case PresenceRule::Always:
      return true;
    case PresenceRule::Never:
      return false;
    case PresenceRule::PrinterPort1:
      return hw.printerPort[0];
    case PresenceRule::PrinterPort2:
      return hw.printerPort[1];
    case PresenceRule::PrinterPort3:
      return hw.printerPort[2];
    case PresenceRule::PrinterPort1AndPort2Or3:
      return hw.printerPort[0] && (hw.printerPort[1] || hw.printerPort[2]);
    case PresenceRule::SoundBlaster:
      if (!hw.soundBlaster) return false;
      // Takes the middle hex digit of the port: 0x220 >> 4 is 0x22, and the mask leaves 2, so
      // "(2?0)" becomes "(220)".
      digit = static_cast<char>('0' + ((*hw.soundBlaster >> 4) & 0xF));
      return true;
    case PresenceRule::StereoOn1:
      if (!hw.stereoOn1Port) return false;
      digit = static_cast<char>('0' + *hw.stereoOn1Port);
      return true;
  }
  return false;
}

char KeyOf(std::uint16_t number) { return static_cast<char>('a' + number); }

}  // namespace

DeviceList ProbeDevices(const DeviceHardware& hardware) {
  DeviceList list;
  for (std::uint16_t n = 0; n < kDeviceCount; ++n) {
    const DeviceEntry& entry = kDeviceTable[n];
    assert(entry.name.size() == kDeviceNameLength);
    // Rules that find no digit leave this as it is, so the replacement below then changes nothing.
    char digit = '?';
    if (!Present(entry.rule, hardware, digit)) continue;
    std::string name(entry.name);
    if (const auto q = name.find('?'); q != std::string::npos) name[q] = digit;
    list.push_back({n, std::move(name)});
  }
  return list;
}

HostResult SelectDevice(Console& console, const DeviceList& devices, std::uint16_t& device) {
  for (const ListedDevice& d : devices) {
    console.write(std::string{KeyOf(d.number)} + ".    " + d.name + "\r\n");
  }
  // Line feed before carriage return, as the original menu writes it.
  console.writePrompt("\n\rSelect an output device : ", Console::Answer::Key);
  for (;;) {
    char key = 0;
    if (HostResult error = console.readKey(key)) return error;
    // A key that matches no listed letter, capitals included, is dropped without echo or a new
    // prompt, and the outer loop reads again.
    for (const ListedDevice& d : devices) {
      if (key != KeyOf(d.number)) continue;
      // Entry 15, letter 'p', is stored as 255 rather than 15, the value callers compare with to
      // skip the sound steps.
      if (d.number == kNoSoundListEntry) {
        console.write("\r\n");
        device = NoSoundDevice;
      } else {
        console.write(std::string{key} + "\r\n");
        device = d.number;
      }
      return std::nullopt;
    }
  }
}

}  // namespace td
