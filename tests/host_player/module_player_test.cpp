#include "player/module_player.h"

#include <gtest/gtest.h>

#include "mod_builder.h"

namespace td {
namespace {

class NullConsole final : public Console {
 public:
  void write(std::string_view text) override { written.append(text); }
  // Fails at once, so code that asked for a key would get an error instead of holding up the test.
  HostResult readKey(char&) override { return HostError{"end of input", 1}; }
  HostResult readLine(std::string&) override { return HostError{"end of input", 1}; }
  void flushInput() override {}
  void clearScreen() override {}
  std::string written;
};

// Counts what the player asks of the output; pulls nothing.
class CountingOutput final : public AudioOutput {
 public:
  explicit CountingOutput(bool present) : present_(present) {}
  bool present() override { return present_; }
  bool start(ModuleMixer& mixer) override {
    ++starts;
    // Kept to compare with player.mixer(). stop() leaves it set, so it does not tell whether
    // playing goes on.
    started = &mixer;
    return true;
  }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
  ModuleMixer* started = nullptr;

 private:
  bool present_;
};

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    module = dir.file("ZEPSND.MOD");
    test::WriteFile(module, test::PlainNote().bytes());
  }
  // PlayerPlayFile as the main routine calls it; the status it stores.
  static std::int16_t Play(ModulePlayer& player, std::uint16_t device, std::uint16_t rate,
                           const std::string& file) {
    // No test expects -1, so a call that stored no status fails the comparison with 0, 1 or 2.
    std::int16_t status = -1;
    player.PlayerPlayFile(status, device, rate, 0, kRepeatForEver, file);
    return status;
  }

  test::TempDir dir;
  std::string module;
  Machine machine;
  NullConsole console;
};

TEST_F(PlayerTest, HostListsTheSoundBlasterOnlyWithAnAudioDevice) {
  CountingOutput with(true), without(false);
  ModulePlayer a(machine, console, with), b(machine, console, without);
  a.PlayerInit();
  b.PlayerInit();
  // ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(a.devices().size(), 3u);
  EXPECT_EQ(a.devices()[1].name, "Sound Blaster   (220)");
  // The device number is not the list index: entry 1 has number 7, and 7 is what Play takes.
  EXPECT_EQ(a.devices()[1].number, 7);
  ASSERT_EQ(b.devices().size(), 2u);
  EXPECT_EQ(b.devices()[0].name, "PC Speaker           ");
  EXPECT_EQ(b.devices()[1].name, "No sound             ");
  EXPECT_TRUE(console.written.empty());
}

TEST_F(PlayerTest, SecondPlayIsStatusTwoAndTheFirstGoesOn) {
  CountingOutput output(true);
  ModulePlayer player(machine, console, output);
  player.PlayerInit();
  ASSERT_EQ(Play(player, 7, 11000, module), 0);
  ModuleMixer* first = player.mixer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(output.started, first);
  // The rate differs from the first call's, so a replaced or retuned mixer would show 8000 below
  // instead of 11000.
  EXPECT_EQ(Play(player, 7, 8000, module), 2);
  EXPECT_EQ(player.mixer(), first);
  EXPECT_EQ(player.mixer()->mixRate(), 11000);
  EXPECT_EQ(output.starts, 1);
  player.PlayerStop();
  EXPECT_EQ(output.stops, 1);
  EXPECT_EQ(player.mixer(), nullptr);
  player.PlayerStop();  // idle: nothing
  EXPECT_EQ(output.stops, 1);
  // Idle again: a new start works.
  EXPECT_EQ(Play(player, 7, 8000, module), 0);
}

TEST_F(PlayerTest, FailedLoadHoldsNothing) {
  CountingOutput output(true);
  ModulePlayer player(machine, console, output);
  player.PlayerInit();
  // Device 0 opens the speaker gate when a play succeeds, so the gate bits read below show that a
  // failed load leaves it closed.
  EXPECT_EQ(Play(player, 0, 11000, dir.file("missing.mod")), 1);
  EXPECT_EQ(player.mixer(), nullptr);
  EXPECT_EQ(output.starts, 0);
  EXPECT_EQ(machine.systemControl.read() & 0x03, 0);
}

TEST_F(PlayerTest, SpeakerPlaysToNothingWithoutAHostDevice) {
  CountingOutput output(false);
  ModulePlayer player(machine, console, output);
  player.PlayerInit();
  EXPECT_EQ(Play(player, 0, 11000, module), 0);
  EXPECT_EQ(output.starts, 0);
  EXPECT_FALSE(player.audible());
  // The speaker driver opened the gate; the music can be pulled.
  EXPECT_EQ(machine.systemControl.read() & 0x03, 0x03);
  ASSERT_NE(player.mixer(), nullptr);
  std::vector<std::int16_t> out(2000);
  player.mixer()->mix(out.data(), out.size());
  EXPECT_GT(test::Rms(out, 0, out.size()), 1000.0);
  player.PlayerStop();
  EXPECT_EQ(machine.systemControl.read() & 0x03, 0);
}

TEST_F(PlayerTest, VolumesSetBeforePlayingApply) {
  SilentAudioOutput output(true);
  ModulePlayer player(machine, console, output);
  player.PlayerInit();
  player.PlayerSetVolumes(0, 0, 0, 0);
  ASSERT_EQ(Play(player, 7, 11000, module), 0);
  // Filled with 1, not 0: a mix() that wrote nothing would leave an RMS of 1 and fail the check
  // for silence.
  std::vector<std::int16_t> out(2000, 1);
  player.mixer()->mix(out.data(), out.size());
  EXPECT_EQ(test::Rms(out, 0, out.size()), 0.0);
}

}  // namespace
}  // namespace td
