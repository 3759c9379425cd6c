// The emulated VGA in mode 13h and in 80 x 25 text mode (mode 3): video
// memory, the DAC, the CRTC registers the program uses and input status 1,
// driven by its own beam clock, the same in both modes.
//
// Every port access and video-memory write advances the beam by the cost in
// the MachineProfile. The picture is drawn as the beam passes (catch-up
// rendering): before any change that can alter it, everything the beam has
// passed since the last draw is drawn with the state that was in force, so a
// palette write lands on the pixel where it happened. Real time never enters
// this class.
//
// Its parts: the registers and ports (ports.cpp), the beam and its events
// with the catch-up drawing (beam.cpp), mode 13h drawing (mode13h_lines.cpp)
// and text-mode drawing (text_lines.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "assets/base_palette.h"
#include "bus/bus.h"
#include "bus/machine_profile.h"
#include "vga/compose_vector.h"
#include "vga/frame.h"
#include "vga/timing.h"
#include "vga/vga_ports.h"

namespace td {

class Vga final : public bus::Bus {
 public:
  static constexpr std::uint32_t kVideoMemorySize = 65536;
  // Chain-4 display addresses run to 262,143; above video memory they show 0.
  static constexpr std::uint32_t kDisplayAddressSpace = 262144;

  explicit Vga(const bus::MachineProfile& profile = bus::kIsaVgaProfile);

  // The BIOS mode set to 13h: video memory all 0, the mode's CRTC values
  // (start address 0, line compare 1023: no split), the beam at the top of a
  // new frame, frame numbering from 0. Frames are emitted from the first
  // mode set on, in both modes.
  void enterMode13h();
  // The BIOS mode set to 3: every cell of text memory a blank in light grey
  // on black, the mode's CRTC values (start address 0, the cursor at cell 0
  // as an underline on scan lines 13 and 14 of the cell), the BIOS's text
  // colours in the DAC, the beam at the top of a new frame, frame numbering
  // from 0.
  void enterTextMode();
  bool inMode13h() const { return mode_ == Mode::Graphics; }
  bool inTextMode() const { return mode_ == Mode::Text; }

  // VGA ports only; other ports cost a bus cycle and are ignored (writes) or
  // read as 0xFF, like an empty ISA bus.
  void out(std::uint16_t port, std::uint8_t value) override;
  // The writes as out() makes them, one after the other, without a call
  // each.
  void outRun(std::span<const bus::PortWrite> writes) override;
  std::uint8_t in(std::uint16_t port) override {
    // Input status 1 is what retrace waits poll, thousands of times a frame.
    if (port == vga_port::kInputStatus1) {
      spend(profile_.portReadDots);
      return inputStatus1();
    }
    return inOther(port);
  }
  void writeVideo(std::uint16_t offset, std::uint8_t value) override;
  // Input status 1 is polled without the reads in between: the beam clock
  // tells which read sees the change, and the beam is moved on to it, one
  // frame event at a time, so the frame sink runs where the reads would
  // have met it. Other ports: the plain loop.
  std::uint8_t pollUntil(std::uint16_t port, std::uint8_t mask, std::uint8_t want) override;
  // Text memory shows only in text mode; in mode 13h B800 is not mapped
  // (writes are lost, reads give 0xFF).
  void writeTextVideo(std::uint16_t offset, std::uint8_t value) override;
  std::uint8_t readTextVideo(std::uint16_t offset) override;

  // Spends beam time without touching the hardware (a bus cycle elsewhere).
  void advance(std::uint32_t dots);

  // A frame row drawn whole is left as it is when what decides its pixels
  // has not changed since it was drawn (see the unchanged-line notes in
  // mode13h_lines.cpp). On by default; off for tests that compare a card that skips
  // with one that draws every line.
  void setSkipUnchangedLines(bool on) { skipUnchanged_ = on; }

  // Mode 13h lines go through the AVX-512 palette lookup (compose_vector.h)
  // where the CPU has it, chosen when the card is made; off, or where the
  // CPU lacks it, through ComposePixels. The pixels are the same: the
  // switch is for tests that compare the two.
  void setVectorCompose(bool on) { vectorCompose_ = on && VectorComposeSupported(); }
  bool vectorCompose() const { return vectorCompose_; }

  // Not owned; may be null. See FrameSink for when it is called.
  void setFrameSink(FrameSink* sink) { sink_ = sink; }
  bool hasFrameSink() const { return sink_ != nullptr; }

  const bus::MachineProfile& profile() const { return profile_; }

  // Inspection for tests and tools: no cost, no side effects.
  std::uint8_t videoMemory(std::uint32_t offset) const { return memory_[offset & 0xFFFF]; }
  // B800:offset in text mode: character, attribute, character, ...
  std::uint8_t textMemory(std::uint32_t offset) const { return memory_[offset & kTextMemoryMask]; }
  Rgb6 dacEntry(int index) const { return dac_[static_cast<std::size_t>(index & 0xFF)]; }
  std::uint8_t crtcRegister(int index) const { return crtc_[static_cast<std::size_t>(index)]; }
  // Also asked at every line drawn in mode 13h (beginLine).
  std::uint16_t lineCompare() const {
    return static_cast<std::uint16_t>(
        crtc_[crtc::kLineCompare] | ((crtc_[crtc::kOverflow] & crtc::kOverflowLineCompare8) << 4) |
        ((crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineCompare9) << 3));
  }
  std::uint16_t startAddressRegister() const;  // as written, not yet latched
  std::uint32_t beamLine() const { return beam_ / vga_timing::kDotsPerLine; }
  std::uint32_t beamDot() const { return beam_ % vga_timing::kDotsPerLine; }
  bool inVerticalRetrace() const { return (inputStatus1() & kVerticalRetraceBit) != 0; }
  // Dots elapsed since construction: the emulated machine's time.
  std::uint64_t elapsedDots() const { return elapsed_; }
  std::uint64_t framesEmitted() const { return frame_.number; }
  // In text mode, the first frame after frame `number` whose blink phase
  // (the cursor's or the blinking characters') differs from its: the frames
  // in between show its picture unless the program changes something. For
  // a frame sink that may sleep while the program only waits.
  static std::uint64_t NextBlinkChange(std::uint64_t number);

 private:
  static constexpr std::size_t kCrtcRegisters = 0x19;
  static constexpr std::uint32_t kTextMemoryMask = 0x7FFF;  // the 32 KB at B800

  enum class Mode : std::uint8_t { None, Text, Graphics };

  // Moves the beam on; the rare crossings of frame events go out of line.
  void spend(std::uint32_t dots) {
    elapsed_ += dots;
    beam_ += dots;
    if (beam_ >= nextEvent_) passEvents();
  }
  void passEvents();
  std::uint8_t inOther(std::uint16_t port);
  std::uint8_t inputStatus1() const { return InputStatus1At(beam_); }
  // Bit 3: vertical retrace. Bit 0: display disabled (border or blanking).
  static std::uint8_t InputStatus1At(std::uint32_t beam) {
    const std::uint32_t dot = beam % vga_timing::kDotsPerLine;
    const bool retrace = beam >= vga_timing::kRetraceStartLine * vga_timing::kDotsPerLine &&
                         beam < vga_timing::kRetraceEndLine * vga_timing::kDotsPerLine;
    const bool blank = beam >= vga_timing::kVisibleLines * vga_timing::kDotsPerLine ||
                       dot < vga_timing::kLeftBorderDots ||
                       dot >= vga_timing::kLeftBorderDots + vga_timing::kActiveDots;
    return static_cast<std::uint8_t>((retrace ? kVerticalRetraceBit : 0) |
                                     (blank ? kDisplayDisabledBit : 0));
  }
  // The first beam position after `beam` at which the bits of `mask` of
  // InputStatus1At may change; kDotsPerFrame if none in this frame.
  static std::uint32_t NextInputStatus1Change(std::uint32_t beam, std::uint8_t mask);
  void catchUp() { renderTo(beam_); }
  // Whether what the beam has passed and is not drawn yet may show video
  // memory byte `offset`: a write elsewhere need not draw it first, and the
  // many writes of a picture copy or a panel column then draw a line once.
  bool undrawnMayShow(std::uint32_t offset) const;
  // The same for DAC entry `index`: in mode 13h borders and blanking show
  // entry 0 alone, so a write of another entry while the undrawn part lies
  // below the picture need not draw it first.
  bool undrawnMayShowEntry(std::uint8_t index) const {
    constexpr std::uint32_t kVisibleEndDot = vga_timing::kVisibleLines * vga_timing::kDotsPerLine;
    if (mode_ != Mode::Graphics || drawn_ < kVisibleEndDot) return true;
    // The bottom border, the blanking, the top border: entry 0 where a
    // border line is passed.
    return index == 0 && (drawn_ < vga_timing::kBlankStartLine * vga_timing::kDotsPerLine ||
                          beam_ > vga_timing::kTopBorderLine * vga_timing::kDotsPerLine);
  }
  // What is drawn before entry `index` of the DAC changes to `rgb`:
  // nothing in a frame not drawn; the write is kept with the line kept
  // already while the beam is still on its pixels (the notes on lines
  // drawn once in mode13h_lines.cpp); else the undrawn part is drawn where
  // it may show the entry, unless deferDacDrawing keeps the write.
  void drawBeforeDacWrite(std::uint8_t index, std::uint32_t rgb) {
    if (!drawing_) return;
    const std::uint32_t dot = beam_ - lineDacStart_;
    if (lineDacChangeCount_ != 0 && lineDacChangeCount_ < kMaxLineDacChanges &&
        dot < kLastPixelDot) {
      lineDacChanges_[lineDacChangeCount_++] = {PixelsReached(dot) - lineDacFirst_,
                                                dacRgb_[index], rgb, index};
      return;
    }
    if (undrawnMayShowEntry(index) && !deferDacDrawing(index, rgb)) catchUp();
  }
  // A DAC write in a visible line of mode 13h kept to be drawn with the
  // rest of the line; false where what the beam passed must be drawn first.
  bool deferDacDrawing(std::uint8_t index, std::uint32_t rgb);
  // The line of the kept DAC writes, from drawn_ up to `target` or the
  // line's end, whichever comes first.
  void drawLineWithDacChanges(std::uint32_t target);
  // Catch-up drawing (beam.cpp): everything the beam has passed up to
  // `target`, a line pair or a part of a line at a time.
  void renderTo(std::uint32_t target);
  void renderLineSpan(std::uint32_t line, std::uint32_t fromDot, std::uint32_t toDot);
  // Visible text lines `line` and `line` + 1, whole.
  void renderTextLinePair(std::uint32_t line);
  // In mode 13h (mode13h_lines.cpp): visible lines `line` and `line` + 1,
  // whole, when they show the same display positions (one pixel row); else
  // `line` alone. True for both.
  bool drawMode13hPair(std::uint32_t line);
  // Line pairs (or single lines, as drawMode13hPair draws them) from
  // `line` while both lines lie before line `lines` and in the picture;
  // returns the first line not drawn.
  std::uint32_t drawMode13hPairs(std::uint32_t line, std::uint32_t lines);
  void drawMode13hSpan(std::uint32_t line, std::uint32_t row, std::uint32_t fromDot,
                       std::uint32_t toDot);
  // Output pixels c0..c1-1 of frame row `row`, a visible line in mode 13h
  // (border, then the active part from display position `address`), and
  // the same into row + 1 when `alsoNextRow`; the rows changed are marked.
  void composeMode13hSpan(std::uint32_t address, std::uint32_t c0, std::uint32_t c1,
                          std::uint32_t row, bool alsoNextRow);
  void beginLine(std::uint32_t line);
  void finishFrame();
  void writeCrtc(std::uint8_t value);
  // A port write once the beam has moved on for it.
  [[gnu::always_inline]] inline void writePort(std::uint16_t port, std::uint8_t value);
  [[gnu::noinline]] void outAfterEvents(std::uint16_t port, std::uint8_t value);
  // The third of the DAC's data writes, `blue`: the entry is written (out
  // of line, so that the other port writes stay a few instructions).
  [[gnu::noinline]] void writeDacEntry(std::uint8_t blue);
  // Entry `index` set as the third data write sets it; the write index
  // moves on to the next entry. The levels as values of their own: a
  // colour built in memory a byte at a time and read as one word waits for
  // its stores.
  [[gnu::always_inline]] inline void setDacEntry(std::uint8_t index, std::uint8_t red,
                                                 std::uint8_t green, std::uint8_t blue);
  void renderTextSpan(std::uint32_t line, std::uint32_t row, std::uint32_t fromDot,
                      std::uint32_t toDot);
  void resetCrtc(const std::array<std::uint8_t, kCrtcRegisters>& values);
  void startMode(Mode mode);

  bus::MachineProfile profile_;
  FrameSink* sink_ = nullptr;
  Mode mode_ = Mode::None;

  // Video memory, followed by the rest of the display address space (all 0).
  std::unique_ptr<std::array<std::uint8_t, kDisplayAddressSpace>> memoryStore_;
  std::uint8_t* memory_;

  std::array<Rgb6, 256> dac_{};
  std::array<std::uint32_t, 256> dacRgb_{};  // dac_ as 0x00RRGGBB
  PalettePlanes dacPlanes_;                  // dacRgb_ by byte, set with it
  bool vectorCompose_ = VectorComposeSupported();
  std::uint8_t dacWriteIndex_ = 0;
  std::uint8_t dacComponent_ = 0;  // 0 red, 1 green, 2 blue
  // Red (bits 0..7) and green (8..15) until blue comes, in one word: a
  // load of two bytes stored one at a time waits for both stores.
  std::uint16_t dacLatch_ = 0;

  std::uint8_t crtcIndex_ = 0;
  std::array<std::uint8_t, kCrtcRegisters> crtc_{};
  std::uint16_t latchedStart_ = 0;  // taken over at the end of the retrace

  std::uint32_t beam_ = 0;   // dot within the frame, 0..kDotsPerFrame-1
  std::uint32_t nextEvent_ = 0;  // the next of blank start, retrace end, frame end
  std::uint32_t drawn_ = 0;  // dots before this one are drawn
  bool drawing_ = true;      // this frame's pixels are wanted (FrameSink::wantsPixels)

  // Text mode draws a scan line again only when something that shows on it
  // may have changed since it was drawn whole (see text_lines.cpp): a change
  // of the whole screen (the DAC, the CRTC's layout, a new start address),
  // a write to a cell of its text row, the cursor on it, or the blink phase
  // where it has blinking characters.
  static constexpr std::uint32_t kNoCursor = ~0u;
  std::uint64_t textChanges_ = 0;  // of the whole screen
  std::array<std::uint64_t, vga_timing::kVisibleLines> textRowChanges_{};  // by text row
  struct TextLine {
    std::uint64_t changes = ~std::uint64_t{0};  // textChanges_ when drawn whole
    std::uint64_t rowChanges = 0;               // textRowChanges_ of its row then
    std::uint32_t cursorCell = kNoCursor;       // the cell drawn as the cursor on it
    bool blinks = false;                        // it has blinking characters
    bool blinkShown = false;                    // shown then
  };
  std::array<TextLine, Frame::kHeight> textLines_{};  // by frame row
  // A write to text memory at `offset` reaches the rows that show it.
  void noteTextWrite(std::uint16_t offset);
  std::uint64_t elapsed_ = 0;

  // Unchanged lines: what each frame row was drawn whole with.
  static constexpr std::uint32_t kBorderLine = ~0u;  // the address of a border line
  struct RowKey {
    std::uint64_t memoryChanges = ~std::uint64_t{0};  // none: not drawn whole
    std::uint32_t dacEpoch = 0;
    std::uint32_t address = 0;  // display position of pixel 0, or kBorderLine
    friend bool operator==(const RowKey&, const RowKey&) = default;
  };
  // Whether frame row `row` holds the pixels of a whole line from display
  // position `address` with the DAC and video memory as they are now.
  bool holdsLine(std::uint32_t row, std::uint32_t address) const;
  // Frame row `row` has just been drawn whole from `address`.
  void keyRow(std::uint32_t row, std::uint32_t address);
  // The one writer of dacRgb_ and dacPlanes_.
  void setDacRgb(std::uint8_t index, std::uint32_t rgb);
  bool skipUnchanged_ = true;
  std::array<RowKey, Frame::kHeight> rowKeys_{};
  std::uint64_t memoryChanges_ = 0;            // bytes of video memory changed
  std::array<std::uint32_t, 256> keyedDac_{};  // the DAC that keyed rows were drawn with
  std::uint32_t dacEpoch_ = 0;                 // changes when keyedDac_ is taken anew
  std::uint32_t dacDiffers_ = 0;               // entries of dacRgb_ that differ from keyedDac_

  // Per-line state of the display address counter.
  std::uint32_t setupLine_ = ~0u;
  bool inBottomWindow_ = false;
  std::uint32_t bottomStartLine_ = 0;
  std::uint32_t lineAddress_ = 0;  // display position of pixel 0 of this line

  // The DAC writes made along the line that drawn_ is in and not drawn
  // yet, in order; `at` counts from the first pixel not drawn. Only while
  // the vector lookup runs.
  static constexpr std::uint32_t kMaxLineDacChanges = 32;
  std::array<EntryChange, kMaxLineDacChanges> lineDacChanges_{};
  std::uint32_t lineDacChangeCount_ = 0;
  std::uint32_t lineDacStart_ = 0;  // the beam at the kept line's first dot
  std::uint32_t lineDacFirst_ = 0;  // its first pixel not drawn
  // Output pixel c of a mode 13h line covers dots 2c and 2c + 1 and is
  // drawn once the beam reaches its first dot: the pixels reached at `dot`
  // of the line.
  static constexpr std::uint32_t PixelsReached(std::uint32_t dot) { return (dot + 1) / 2; }
  // From this dot of a line on, the beam has passed the line's last pixel.
  static constexpr std::uint32_t kLastPixelDot = 2 * Frame::kWidth - 1;

  // Per frame row in mode 13h: it and the row below hold the same pixels,
  // both written last as one pixel row.
  std::array<bool, Frame::kHeight> pairEqual_{};

  std::unique_ptr<Frame> framePtr_;
  Frame& frame_;
};

// One rule for 6-bit DAC levels to 8-bit output: see Dac6To8.
constexpr std::uint32_t DacToRgb(Rgb6 c) {
  return (std::uint32_t{Dac6To8(c.r)} << 16) | (std::uint32_t{Dac6To8(c.g)} << 8) |
         std::uint32_t{Dac6To8(c.b)};
}

}  // namespace td
