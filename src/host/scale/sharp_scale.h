// Sharp scaling of a 0x00RRGGBB picture on the CPU, in one pass.
//
// The result is what nearest neighbour into a whole-multiple stage followed
// by a linear filter to the target gives (see picture_geometry.h): per axis
// the stage is k = max(1, target / source) times the source, and every
// output pixel is sampled from the stage at its centre. Where both stage
// samples belong to the same source pixel the output is that pixel; only
// across a source pixel's edge, and only where the size is not a whole
// multiple, is it a blend of the two neighbours (the edge step). Weights are
// in 1/256 and each blend rounds, across first and then down, so the result
// is exact and the same on every machine.
//
// Used by the window's software presentation (straight into the window's
// surface, 70 times a second) and by anything else that wants the picture
// as the window shows it. No SDL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace td::scale {

// Pixels of a picture; pitch is the distance between rows, in pixels.
struct ConstImage {
  const std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t pitch = 0;
};
struct Image {
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t pitch = 0;
};

// Output pixel i of one axis: source pixel `index` blended with index + 1
// by weight / 256 (0: `index` alone).
struct SharpTap {
  int index = 0;
  int weight = 0;
  friend bool operator==(const SharpTap&, const SharpTap&) = default;
};

// The taps of an axis scaled from `source` to `target` pixels (both >= 1).
std::vector<SharpTap> SharpAxisTaps(int source, int target);

// How the scaler writes into its target. `Streaming`: non-temporal stores,
// which write whole cache lines without first reading them in and leave
// nothing in this core's caches; for a target that another process reads
// next (the window's X shared-memory surface), not for one read back here.
// Either way the pixels are the same.
enum class TargetWrites { Cached, Streaming };

// Which vector instructions the scaler may use. `Best`: those of the CPU
// it runs on (for the streamed rows with edge steps across, AVX-512 where
// the CPU has it, else AVX2 where it has that); `Avx2`: at most AVX2, as
// on a CPU without AVX-512; `Baseline`: the x86-64 baseline's (SSE2) only,
// as on a CPU without AVX2. Every way the pixels are the same.
enum class Vectors { Best, Avx2, Baseline };

// Keeps the taps and row buffers between calls of the same sizes, so that
// scaling frame after frame allocates nothing. One user at a time.
class SharpScaler {
 public:
  explicit SharpScaler(TargetWrites writes = TargetWrites::Cached, Vectors vectors = Vectors::Best);

  // Writes every pixel of `to` (of the sizes and pitches given) from `from`.
  // Both at least 1 x 1; the two must not overlap.
  void scale(const ConstImage& from, const Image& to);

  // Output rows [first, end).
  struct RowRun {
    int first, end;
  };
  // The same, but only the output rows made from source rows marked in
  // `changed` (one flag per source row, non-zero: changed since `to` was
  // last scaled from it); the other rows keep what they hold. The rows
  // written go to `written`, as runs from top to bottom.
  void scaleChanged(const ConstImage& from, const Image& to, const std::vector<std::uint8_t>& changed,
                    std::vector<RowRun>& written);

 private:
  void plan(int srcW, int srcH, int dstW, int dstH);
  // The values' taps and each output pixel's value, from the spans, for
  // vectors of `group` values (8 or 16, row_values.h); false when the
  // values of `group` neighbours reach over more than `group` source
  // pixels (sizes far smaller than the source), which keep the plain code.
  bool planValues(int group);
  void scaleRows(const ConstImage& from, const Image& to, const std::uint8_t* changed,
                 std::vector<RowRun>* written);
  // The source row `row` scaled across into `out`: dstW pixels, and when
  // the size is not a whole multiple a few more of room.
  void widenRow(const std::uint32_t* row, std::uint32_t* out) const;

  // Output row y of `to` (at `out`) from the taps' source rows, with cached
  // stores.
  void scaleRowCached(const ConstImage& from, const Image& to, int y, std::uint32_t* out);
  // The same with non-temporal stores: a whole multiple across (up to 8)
  // straight from the source rows, edge steps across from the row
  // buffers. False, and nothing written, for a whole multiple when `out`
  // is not 16-byte aligned.
  bool streamRow(const ConstImage& from, int y, std::uint32_t* out);
  // Source row r scaled across, in one of the two row buffers: the one
  // not returned last, so that the two rows of a blend are both kept. With
  // `values_`, the row's values instead (row_values.h).
  const std::uint32_t* wide(const ConstImage& from, int r);
  // The first of the run of equal source rows that row r ends (r itself
  // when the row above differs): mode 13h draws each pixel row as two
  // equal scan lines, and a blend of two equal rows is either of them, so
  // such a blend is a copy and such a row is scaled across once.
  int firstEqual(const ConstImage& from, int r);
  // The tap of output row y with the blend of two equal rows made a copy.
  SharpTap tapOf(const ConstImage& from, int y);
  // For streamRow's rows as values, the row of this core's that copies
  // and AVX2's blends read for the run of equal source rows whose first
  // is `first`: kept from earlier in this call, or its values spread now
  // into the spread row not returned last (as wide()) at the alignment of
  // `out`, the output row.
  const std::uint32_t* spread(const ConstImage& from, int first, const std::uint32_t* out);

  // Which of two row buffers holds the row of source row `key` (in this
  // call): the one that has it, else the one not returned last, which
  // the caller fills (`fill` true). So the two rows a blend reads are
  // both kept.
  struct TwoRows {
    int key[2] = {-1, -1};
    int last = 0;
    int pick(int k, bool& fill) {
      int slot = key[0] == k ? 0 : key[1] == k ? 1 : -1;
      fill = slot < 0;
      if (fill) slot = 1 - last, key[slot] = k;
      last = slot;
      return slot;
    }
    void forget() { key[0] = key[1] = -1; }
  };

  const TargetWrites writes_;
  const int widestGroup_;  // values a vector: 16 with AVX-512, 8 with AVX2, 0 for neither
  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  int wholeFactor_ = 0;  // across: the whole multiple, or 0 when there are edge steps
  std::vector<SharpTap> across_, down_;
  // Across as runs: `copies` times pixel `index`, then one blend of it and
  // the next when `weight` is not 0.
  struct Span {
    int index;
    int copies;
    std::uint32_t weight;
  };
  std::vector<Span> spans_;
  std::vector<std::uint32_t> wide_[2];  // source rows scaled across
  TwoRows widened_;                     // the source row in each
  std::vector<int> firstEqual_;         // per source row, in this call; -1: not known yet
  std::vector<std::uint32_t> blended_;  // two rows blended down
  // Streamed rows with edge steps across, on AVX2 or AVX-512: each row as
  // its values (row_values.h), one per run of copies and one per blended
  // edge pixel, `group_` of them a vector.
  bool values_ = false;
  int group_ = 0;
  int valueCount_ = 0;
  std::vector<std::int32_t> valueFirst_, valueAt_, valueWeight_;  // the values' taps (row_values.h)
  std::vector<std::int32_t> slot_;                                 // per output pixel, its value
  std::vector<std::uint32_t> paddedRow_;                           // a source row with room after it
  // Rows of values spread across, for the output rows that copy them (and
  // with AVX2 blend them down): each at `spreadAt_` in `spreadRow_`, where
  // its pixels have the alignment of the target's; of the run of equal
  // source rows whose first is its key in `spreadFor_`.
  std::vector<std::uint32_t> spreadRow_[2];
  std::uint32_t* spreadAt_[2] = {nullptr, nullptr};
  TwoRows spreadFor_;
};

}  // namespace td::scale
