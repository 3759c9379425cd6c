// A run of port writes (Bus::outRun) against the same writes made one at a
// time: the loop over `out` that defines it, and the machine and card that
// run it without a call a write, which must leave everything as the single
// writes do: frames, beam, time, DAC, registers, the system control port.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "display/display_ops.h"
#include "frame_capture.h"
#include "machine/machine.h"

namespace td {
namespace {

using bus::PortWrite;

constexpr std::uint16_t kIndex = vga_port::kDacWriteIndex;
constexpr std::uint16_t kData = vga_port::kDacData;
constexpr std::uint16_t kCrtcData = vga_port::kCrtcData;
constexpr std::uint16_t kNoDevice = 0x80;  // a port nothing answers

// Only port writes may reach it; it keeps them in order.
class RecordingBus final : public bus::Bus {
 public:
  void out(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }
  std::uint8_t in(std::uint16_t) override { return Unexpected(); }
  void writeVideo(std::uint16_t, std::uint8_t) override { Unexpected(); }
  void writeTextVideo(std::uint16_t, std::uint8_t) override { Unexpected(); }
  std::uint8_t readTextVideo(std::uint16_t) override { return Unexpected(); }
  std::vector<PortWrite> writes;

 private:
  static std::uint8_t Unexpected() {
    ADD_FAILURE() << "not a port write";
    return 0;
  }
};

TEST(PortRun, DefaultIsTheOutsInOrder) {
  const std::vector<PortWrite> run = {{kIndex, 7},  {kData, 1},       {kSystemControlPort, 3},
                                      {kData, 2},   {kNoDevice, 0xAA}, {CrtcIndexPort, 0x0C},
                                      {kCrtcData, 5}, {kData, 3}};
  RecordingBus bus;
  bus.outRun(run);
  EXPECT_EQ(bus.writes, run);
  bus.outRun({});
  EXPECT_EQ(bus.writes, run);
}

// The display operations that write several ports give them as runs; what
// reaches the ports is each operation's sequence of OUTs.
TEST(PortRun, DisplayOperationsWriteTheirPortsInOrder) {
  RecordingBus dac;
  SetDacColor(dac, 9, 1, 2, 3);
  EXPECT_EQ(dac.writes, (std::vector<PortWrite>{{kIndex, 9}, {kData, 1}, {kData, 2}, {kData, 3}}));

  RecordingBus start;
  SetStartAddress(start, 0x1234);
  EXPECT_EQ(start.writes, (std::vector<PortWrite>{
                              {CrtcIndexPort, 0x0D}, {kCrtcData, 0x34}, {CrtcIndexPort, 0x0C},
                              {kCrtcData, 0x12}}));

  RecordingBus pulse;
  PulseBackground(pulse, 56, 60);
  std::vector<PortWrite> expected;
  const auto entry = [&](std::uint8_t index, int blue) {
    for (const PortWrite w : {PortWrite{kIndex, index}, PortWrite{kData, 56}, PortWrite{kData, 60},
                              PortWrite{kData, static_cast<std::uint8_t>(blue)}}) {
      expected.push_back(w);
    }
  };
  for (int blue = 0; blue <= 63; ++blue) entry(1, blue), entry(0, blue);
  for (int blue = 63; blue >= 0; --blue) entry(1, blue), entry(0, blue);
  EXPECT_EQ(pulse.writes, expected);

  RecordingBus upload;
  UploadBasePalette(upload);
  ASSERT_EQ(upload.writes.size(), 1024u);
  for (int i = 0; i < 256; ++i) {
    const Rgb6 c = BasePalette[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(4 * i);
    EXPECT_EQ(upload.writes[at], (PortWrite{kIndex, static_cast<std::uint8_t>(i)}));
    EXPECT_EQ(upload.writes[at + 1], (PortWrite{kData, c.r}));
    EXPECT_EQ(upload.writes[at + 2], (PortWrite{kData, c.g}));
    EXPECT_EQ(upload.writes[at + 3], (PortWrite{kData, c.b}));
  }
}

struct RunCase {
  const char* what;
  std::uint32_t line, dot;  // where the run starts
  std::vector<PortWrite> writes;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

std::vector<PortWrite> Entries(std::uint8_t first, int count, std::uint8_t level) {
  std::vector<PortWrite> writes;
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::uint8_t>(first + i);
    const auto c = static_cast<std::uint8_t>(level + i);
    for (const PortWrite w : {PortWrite{kIndex, index}, PortWrite{kData, c},
                              PortWrite{kData, static_cast<std::uint8_t>(63 - c)},
                              PortWrite{kData, static_cast<std::uint8_t>(c / 2)}}) {
      writes.push_back(w);
    }
  }
  return writes;
}

std::vector<PortWrite> Sweep() {
  RecordingBus bus;
  PulseBackground(bus, 56, 60);
  return bus.writes;
}

class PortRunTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(PortRunTable, LeavesTheMachineAsTheWritesOneByOne) {
  const RunCase& c = GetParam();
  Machine run, single;
  test::CallLog runLog{run.vga}, singleLog{single.vga};
  for (auto [m, log] : {std::pair{&run, &runLog}, std::pair{&single, &singleLog}}) {
    test::StartWithDistinctPalette(m->vga, *log);
    std::mt19937 gen(3);
    for (std::uint32_t i = 0; i < 65536; ++i) {
      m->vga.writeVideo(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(gen()));
    }
    // A frame drawn whole first, so that the rows are keyed.
    const std::uint64_t frames = m->vga.framesEmitted();
    while (m->vga.framesEmitted() < frames + 2) m->vga.advance(800);
    test::MoveBeamTo(m->vga, c.line, c.dot);
  }
  run.outRun(c.writes);
  for (const PortWrite& w : c.writes) single.out(w.port, w.value);

  const auto expectSame = [&] {
    EXPECT_EQ(run.vga.elapsedDots(), single.vga.elapsedDots());
    EXPECT_EQ(run.vga.beamLine(), single.vga.beamLine());
    EXPECT_EQ(run.vga.beamDot(), single.vga.beamDot());
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(DacToRgb(run.vga.dacEntry(i)), DacToRgb(single.vga.dacEntry(i))) << "entry " << i;
    }
    for (int r = 0; r < 0x19; ++r) {
      EXPECT_EQ(run.vga.crtcRegister(r), single.vga.crtcRegister(r)) << "register " << r;
    }
    EXPECT_EQ(run.vga.in(kCrtcData), single.vga.in(kCrtcData));  // the CRTC index
    EXPECT_EQ(run.vga.in(kIndex), single.vga.in(kIndex));
    EXPECT_EQ(run.systemControl.read(), single.systemControl.read());
    EXPECT_TRUE(runLog.calls == singleLog.calls);
  };
  expectSame();
  // The frames the writes were drawn into, and the next.
  for (Machine* m : {&run, &single}) {
    const std::uint64_t frames = m->vga.framesEmitted();
    while (m->vga.framesEmitted() < frames + 2) m->vga.advance(800);
  }
  expectSame();
  // The DAC's write index and its red and green went on as after the
  // single writes: the next data writes reach the same entry.
  for (Machine* m : {&run, &single}) m->out(kData, 11);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(DacToRgb(run.vga.dacEntry(i)), DacToRgb(single.vga.dacEntry(i))) << "entry " << i;
  }
}

std::vector<PortWrite> Joined(std::vector<std::vector<PortWrite>> parts) {
  std::vector<PortWrite> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Machine, PortRunTable,
    ::testing::Values(
        RunCase{"an entry in the middle of a line", 100, 300, Entries(1, 1, 20)},
        RunCase{"entries across a line end", 100, 620, Entries(0, 4, 30)},
        RunCase{"the sweep from the retrace over the frame end into the picture", 412, 10,
                Sweep()},
        RunCase{"the sweep from the middle of the picture into the bottom border", 330, 401,
                Sweep()},
        RunCase{"entries from the bottom border through the blank start", 403, 790,
                Entries(0, 40, 5)},
        RunCase{"entries over the end of the frame", 448, 500, Entries(0, 6, 9)},
        // The frame is finished, or the next begun, before the blue lands.
        RunCase{"an entry's blue on the blank start", 405, 560, Entries(0, 2, 17)},
        RunCase{"an entry's blue on the frame end", 448, 560, Entries(0, 2, 17)},
        RunCase{"start address and line compare across the retrace end", 413, 700,
                {{CrtcIndexPort, 0x0D}, {kCrtcData, 0x40}, {CrtcIndexPort, 0x0C},
                 {kCrtcData, 0x01}, {CrtcIndexPort, 0x18}, {kCrtcData, 0x90},
                 {CrtcIndexPort, 0x07}, {kCrtcData, 0x0F}}},
        RunCase{"the system control port and an empty port among the card's", 50, 0,
                Joined({{{kSystemControlPort, 0x03}},
                        Entries(0, 2, 12),
                        {{kIndex, 5}, {kData, 1}, {kSystemControlPort, 0x0C}, {kData, 2},
                         {kNoDevice, 9}, {kData, 3}, {kSystemControlPort, 0x0F}}})},
        RunCase{"a colour left without its blue", 200, 100,
                Joined({Entries(3, 2, 40), {{kIndex, 6}, {kData, 7}, {kData, 8}}})},
        RunCase{"no writes", 10, 10, {}}));

}  // namespace
}  // namespace td
