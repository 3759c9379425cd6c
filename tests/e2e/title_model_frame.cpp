// Writes the frame the emulated VGA shows on the title screen once it has
// settled (the picture copied, the bands standing still), border included,
// as the window's screenshot is expected to show it.
//
//   title_model_frame OUT.png [FRAME]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "display/display_ops.h"
#include "effects/title_screen.h"
#include "machine/machine.h"
#include "host/media/png_writer.h"

namespace {

class Grab final : public td::FrameSink {
 public:
  Grab(td::Machine& machine, std::uint64_t wanted) : machine_(machine), wanted_(wanted) {}
  void frameDone(const td::Frame& frame) override {
    if (frame.number != wanted_) return;
    copy = std::make_unique<td::Frame>(frame);
    machine_.requestQuit();
  }
  std::unique_ptr<td::Frame> copy;

 private:
  td::Machine& machine_;
  std::uint64_t wanted_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: title_model_frame OUT.png [FRAME]\n");
    return 2;
  }
  const std::uint64_t wanted = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20;
  td::Machine machine;
  Grab grab(machine, wanted);
  // The main routine's steps from the switch to mode 13h to the title.
  machine.vga.enterMode13h();
  machine.vga.setFrameSink(&grab);
  td::UploadBasePalette(machine);
  td::PulseState pulse;
  td::ShowTitleScreen(td::EffectsOn(machine), pulse);
  std::string error;
  // The whole frame, border included, as the window's screenshot shows it.
  if (!grab.copy || !td::media::WriteRgbPng(argv[1], grab.copy->pixels, grab.copy->width,
                                            grab.copy->height, &error)) {
    std::fprintf(stderr, "title_model_frame: %s\n", grab.copy ? error.c_str() : "no frame");
    return 1;
  }
  return 0;
}
