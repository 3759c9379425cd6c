// ZEPSND.MOD through the program's own player: its length check, then the
// mixing of the two devices that a host offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "player/module_mixer.h"
#include "machine/system_control.h"

namespace td {
namespace {

TEST(ZepsndInThePlayer, PassesTheLengthCheckAndPlaysOnBothDevices) {
  const ModuleImage image = ReadModuleFile(ZEPSND_MOD_PATH);
  ASSERT_EQ(image.status, kStatusPlaying);
  EXPECT_EQ(image.bytes.size(), std::filesystem::file_size(ZEPSND_MOD_PATH));

  SystemControlPort speakerOn;
  speakerOn.write(0x0F);
  for (DeviceSound sound : {DeviceSound::EightBit, DeviceSound::PcSpeaker}) {
    for (int rate : {5000, 11000, 14000}) {
      ModuleMixer mixer;
      ASSERT_EQ(mixer.load(ZEPSND_MOD_PATH, false), kStatusPlaying);
      ASSERT_EQ(mixer.start(rate, sound, {255, 255, 255, 255}, true, &speakerOn), kStatusPlaying);
      std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * 20);  // 20 s
      mixer.mix(samples.data(), samples.size());
      const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
      EXPECT_LT(*low, -4000) << rate;  // music, not silence
      EXPECT_GT(*high, 4000) << rate;
      EXPECT_GT(*low, -32768) << rate;  // and no clipping
      EXPECT_LT(*high, 32767) << rate;
    }
  }
}

}  // namespace
}  // namespace td
