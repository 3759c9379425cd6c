// The module player's device list, the presence probe and the device menu.
// The host player calls these from PlayerInit and PlayerSelectDevice; tests
// call them with simulated hardware.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"

namespace td {

inline constexpr int kDeviceCount = 16;
inline constexpr std::uint16_t kNoSoundListEntry = 15;  // chosen as NoSoundDevice
inline constexpr std::size_t kDeviceNameLength = 21;

// When a device is listed.
enum class PresenceRule {
  Always,
  Never,
  PrinterPort1,
  PrinterPort2,
  PrinterPort3,
  PrinterPort1AndPort2Or3,
  SoundBlaster,  // the first base port that answers fills in its middle digit
  StereoOn1,     // the printer port it was found on fills in the digit
};

struct DeviceEntry {
  std::string_view name;  // 21 characters; '?' is filled in by the probe
  PresenceRule rule;
};

extern const std::array<DeviceEntry, kDeviceCount> kDeviceTable;

// What the probe can find on the machine.
struct DeviceHardware {
  std::array<bool, 3> printerPort{};          // LPT1..LPT3
  std::optional<std::uint16_t> soundBlaster;  // base port 0x210..0x260 that answered
  std::optional<int> stereoOn1Port;           // 1..3
};

struct ListedDevice {
  std::uint16_t number = 0;  // position in the device list, 0..15
  std::string name;          // 21 characters, '?' filled in
};
using DeviceList = std::vector<ListedDevice>;  // in list order

// The devices present on `hardware`, by the table's rules.
DeviceList ProbeDevices(const DeviceHardware& hardware);

// PlayerSelectDevice's menu on `console`: the list, the prompt, keys until a
// listed device's letter, the answer. Stores the device number or
// NoSoundDevice. An error only when the console fails (end of input, break).
HostResult SelectDevice(Console& console, const DeviceList& devices, std::uint16_t& device);

}  // namespace td
