// The SDL audio output with SDL's disk driver, which plays into a file:
// what reaches the device is the mixer's music, held to the device's rate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/sdl_audio.h"
#include "mod_builder.h"

namespace td {
namespace {

TEST(SdlAudio, PlaysTheMixersSamplesAtTheDeviceRate) {
  test::TempDir dir;
  const std::string raw = dir.file("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  const std::string module = dir.file("m.mod");
  test::WriteFile(module, test::PlainNote().bytes());

  SystemControlPort port;
  ModuleMixer mixer;
  ASSERT_EQ(mixer.load(module, false), 0);
  ASSERT_EQ(mixer.start(11000, DeviceSound::EightBit, {255, 255, 255, 255}, true, &port), 0);
  {
    SdlAudioOutput output;
    ASSERT_TRUE(output.present());
    ASSERT_TRUE(output.start(mixer));
    EXPECT_GE(output.deviceRate(), 11000);
    // A few buffers' worth; the device runs on its own thread meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    output.stop();
    output.stop();  // a second stop does nothing
  }
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 2u * 1000);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  for (std::int16_t s : samples) ASSERT_EQ(s % 256, 0) << s;
  EXPECT_GT(test::Rms(samples, 0, samples.size()), 1000.0);
}

}  // namespace
}  // namespace td
