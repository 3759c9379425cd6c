/*
 * Checks the start-up dialogue in the order a user meets it: which devices a probe lists, which
 * key the menu accepts, and which typed line the rate prompt accepts. A ScriptConsole replays keys
 * or lines and collects the output, so a test compares the text written and the input left over as
 * well as the value chosen. The menu and rate tables come from dialogue_cases.h; the probe and
 * entry tables are kept here.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/devices.h"
#include "app/mix_rate.h"
#include "dialogue_cases.h"
#include "fakes.h"
#include "fixtures/dialogue_text.h"

namespace td {
namespace {

using test::MenuCase;
using test::RateCase;
using test::ScriptConsole;

// --- the probe ---------------------------------------------------------

std::vector<std::uint16_t> Numbers(const DeviceList& list) {
  // Keeps the list's order, so comparing the result also checks the order of the devices.
  std::vector<std::uint16_t> n;
  for (const ListedDevice& d : list) n.push_back(d.number);
  return n;
}

struct ProbeCase {
  const char* what;
  DeviceHardware hardware;
  std::vector<std::uint16_t> listed;
};

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ListsTheDevicesWhoseRuleHolds) {
  EXPECT_EQ(Numbers(ProbeDevices(GetParam().hardware)), GetParam().listed);
}

// Devices 0 and 15 are expected in every row, even with no hardware. Devices 4 and 5 appear only
// in the rows with both LPT1 and LPT3: LPT2 with LPT3 gives 2, 3, 12 and 13 but neither of them.
INSTANTIATE_TEST_SUITE_P(
    Hardware, ProbeTest,
    testing::Values(
        ProbeCase{"nothing", {}, {0, 15}},
        ProbeCase{"lpt1", {{true, false, false}, {}, {}}, {0, 1, 11, 15}},
        ProbeCase{"lpt2", {{false, true, false}, {}, {}}, {0, 2, 12, 15}},
        ProbeCase{"lpt1 and lpt3", {{true, false, true}, {}, {}}, {0, 1, 3, 4, 5, 11, 13, 15}},
        ProbeCase{
            "lpt2 and lpt3 without lpt1", {{false, true, true}, {}, {}}, {0, 2, 3, 12, 13, 15}},
        ProbeCase{"all three", {{true, true, true}, {}, {}}, {0, 1, 2, 3, 4, 5, 11, 12, 13, 15}},
        ProbeCase{"sound blaster", {{}, 0x220, {}}, {0, 7, 15}},
        ProbeCase{"stereo-on-1", {{true, false, false}, {}, 1}, {0, 1, 10, 11, 15}}),
    [](const auto& param) {
      std::string name = param.param.what;
      // GoogleTest allows only letters, digits and underscores in these names, so stereo-on-1
      // becomes stereo_on_1.
      for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
      return name;
    });

TEST(Probe, FillsInTheDigitsAndKeepsEveryName21Long) {
  const DeviceList list = ProbeDevices({{true, false, false}, 0x240, 3});
  // Ends the test on a mismatch, since the indexes below rely on it: 7 is at position 2 and 10 at
  // position 3.
  ASSERT_EQ(Numbers(list), (std::vector<std::uint16_t>{0, 1, 7, 10, 11, 15}));
  EXPECT_EQ(list[2].name, "Sound Blaster   (240)");
  EXPECT_EQ(list[3].name, "\"Stereo-on-1\"  (LPT3)");
  for (const DeviceEntry& e : kDeviceTable) EXPECT_EQ(e.name.size(), kDeviceNameLength) << e.name;
}

// --- the device menu ---------------------------------------------------

const std::string& kHostMenu = test::kMenuWithSound;

class MenuTest : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuTest, TakesOnlyTheLetterOfAListedDevice) {
  const MenuCase& c = GetParam();
  ScriptConsole console;
  console.keys.assign(c.keys.begin(), c.keys.end());
  // A number no row expects, so a device left unset shows up below.
  std::uint16_t device = 1234;
  ASSERT_FALSE(SelectDevice(console, ProbeDevices({{}, 0x220, {}}), device));
  EXPECT_EQ(device, c.device);
  EXPECT_EQ(console.written, kHostMenu + c.answer);
  // Input after the accepted key must stay unread: of xpa, x is passed over, p is taken and a
  // remains.
  EXPECT_EQ(console.keys.size(), c.keysLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuTest,
    testing::ValuesIn(test::kMenuCases),
    [](const auto& param) { return std::string(param.param.what); });

TEST(Menu, EndOfInputIsAnErrorWithNothingChosen) {
  ScriptConsole console;
  // Neither key is accepted, so the error comes from the third read, which finds the queue empty.
  console.keys = {'A', 'z'};
  std::uint16_t device = 77;
  const HostResult error = SelectDevice(console, ProbeDevices({}), device);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->exitCode, 1);
  EXPECT_EQ(device, 77);
  EXPECT_EQ(console.written, test::kMenuWithoutSound);
}

// --- the mix rate ------------------------------------------------------

struct EntryCase {
  const char* entry;
  std::optional<std::int16_t> rate;
};

class EntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ComparesTheWholeValueWithTheBounds) {
  EXPECT_EQ(MixRateFromEntry(GetParam().entry), GetParam().rate) << GetParam().entry;
}

// The last row ends in 2AF8, which is 11000, so a conversion that kept only the low 16 bits would
// accept it.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    testing::Values(EntryCase{"11000", 11000}, EntryCase{"5000", 5000}, EntryCase{"14000", 14000},
                    EntryCase{"4999", {}}, EntryCase{"14001", {}},
                    EntryCase{"75536", {}},  // 10000 modulo 65536: still rejected
                    EntryCase{"99999999999999999999", {}}, EntryCase{"-11000", {}},
                    EntryCase{"+11000", 11000}, EntryCase{"$2AF8", 11000},
                    EntryCase{"$2af8", 11000}, EntryCase{"+$2AF8", 11000}, EntryCase{"-$2AF8", {}},
                    EntryCase{"$", {}}, EntryCase{"+", {}}, EntryCase{"11000Hz", {}},
                    EntryCase{"2AF8", {}}, EntryCase{"$2AG8", {}}, EntryCase{"011000", 11000},
                    EntryCase{"1.1e4", {}}, EntryCase{"", {}},
                    EntryCase{"$FFFFFFFFFFFFFFFFFFFF2AF8", {}}));

TEST(Entry, FirstEntryIsTheFirstRunOfNonBlanks) {
  EXPECT_EQ(FirstEntry("  11000 Hz"), "11000");
  EXPECT_EQ(FirstEntry("\t$2af8\r"), "$2af8");
  EXPECT_EQ(FirstEntry("   "), "");
}

const std::string& kPrompt = test::kRatePrompt;

class RateDialogueTest : public testing::TestWithParam<RateCase> {};

TEST_P(RateDialogueTest, PromptsAgainOnlyAfterARejectedEntry) {
  const RateCase& c = GetParam();
  ScriptConsole console;
  console.lines.assign(c.lines.begin(), c.lines.end());
  std::int16_t rate = 0;
  ASSERT_FALSE(ReadMixRate(console, rate));
  EXPECT_EQ(rate, c.rate);
  // One prompt at the start and one more for each refused entry; blank lines add none. In the
  // bounds row 4999 and 14001 are refused and 14000 is taken, which makes three prompts and leaves
  // 5000 unread. The console's echo is off, so the lines themselves are not in the output.
  std::string expected;
  for (int i = 0; i < c.prompts; ++i) expected += kPrompt;
  EXPECT_EQ(console.written, expected);
  EXPECT_EQ(console.lines.size(), c.linesLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RateDialogueTest,
    testing::ValuesIn(test::kRateCases),
    [](const auto& param) { return std::string(param.param.what); });

TEST(RateDialogue, EndOfInputIsAnError) {
  ScriptConsole console;
  // 4999 brings the second prompt, the empty line brings none, and the third read fails with the
  // rate untouched.
  console.lines = {"4999", ""};
  std::int16_t rate = 0;
  const HostResult error = ReadMixRate(console, rate);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->exitCode, 1);
  EXPECT_EQ(rate, 0);
  EXPECT_EQ(console.written, std::string(kPrompt) + kPrompt);
}

}  // namespace
}  // namespace td
