// A row scaled across with edge steps, in two steps with AVX2: the row's
// distinct values (one per run of copies, one per blended edge pixel) are
// picked and blended from the source row, then spread across the output
// row with one permute per eight output pixels. The values are what
// SharpScaler's widening writes (the same blend, the same rounding). With
// AVX-512 two rows of values blended down give, value by value, the blend
// down of the two rows scaled across, so a row blended down costs a blend
// of its values and a spread; with AVX2, where a permute costs more, the
// two rows' spreads that the copies keep anyway are blended as pixels.
//
// The steps come in two widths: eight values (or pixels) a vector with
// AVX2, sixteen with AVX-512 (its F and BW parts), which halves the
// instructions of the window thread's busiest loops on a CPU that runs
// them at full width (bench/README.md, "Fullscreen's values sixteen at a
// time").
//
// Called by SharpScaler (sharp_scale.cpp) only, for the rows it streams
// into the window's surface, and only where `HaveAvx2()` or
// `HaveAvx512()` says the CPU runs these forms (the x86-64 baseline is
// SSE2; the rest keep the plain code).
#pragma once

#include <algorithm>
#include <cstdint>

namespace td::scale {

// A row of n pixels at `out` as non-temporal stores see it: the pixels
// before its first whole 64-byte cache line (`head`), the whole lines, and
// the pixels after them. Non-temporal stores gather a line and write it
// out whole; a line they write in part costs a read and a write in
// memory, so the row's partial lines at each end (a picture that does not
// begin on a line, as fullscreen's at x 247) take ordinary stores.
struct LineSplit {
  int head, body;  // pixels; the tail is the rest
};
inline LineSplit SplitIntoLines(const std::uint32_t* out, int n) {
  const auto offset = static_cast<int>((reinterpret_cast<std::uintptr_t>(out) & 63) / 4);
  const int head = std::min(n, offset == 0 ? 0 : 16 - offset);
  return {head, (n - head) / 16 * 16};
}

// Whether this CPU runs the AVX2 forms below (those of G 8, named with an
// 8), and the AVX-512 ones (G 16, named with 16).
bool HaveAvx2();
bool HaveAvx512();

// Room past the end of a values buffer, a slot table or a source row that
// the steps of either width may read (never use) or write: whole vectors.
inline constexpr int kValuePadding = 16;

// values[k] = row[a[k]] blended with row[a[k] + 1] by weight[k] / 256 (0:
// row[a[k]] alone), rounded as SharpScaler's blends round, for k < n; the
// tables hold n rounded up to whole Gs, and so many values are written.
// G values at a time come from the G source pixels at first[k / G]
// (vector loads and permutes, no gathers): at[k] is a[k] - first[k / G],
// 0 to G - 1. `row` is readable to its last first + G.
void RowValues8(const std::uint32_t* row, const std::int32_t* first, const std::int32_t* at,
                const std::int32_t* weight, int n, std::uint32_t* values);
void RowValues16(const std::uint32_t* row, const std::int32_t* first, const std::int32_t* at,
                 const std::int32_t* weight, int n, std::uint32_t* values);

// out[k] = a[k] blended with b[k] by weight / 256 for k < n rounded up to
// whole 16s: two rows' values blended down, rounded as SharpScaler's
// blends round.
void BlendValues16(const std::uint32_t* a, const std::uint32_t* b, int weight, int n, std::uint32_t* out);

// out[x] = values[slot[x]] for x < n. `slot` rises by at most one from x to
// x + 1 (so G pixels read at most G values) and holds n + kValuePadding
// entries; `values` has kValuePadding more than its last slot. The whole
// 64-byte lines of `out` are written with non-temporal stores (one a
// line), the partial ones at each end with ordinary stores (see
// SplitIntoLines); the caller fences.
void SpreadValues16(const std::uint32_t* values, const std::int32_t* slot, int n, std::uint32_t* out);

// The same, at either width, with ordinary stores only: into a row of
// this core's that CopyRow then streams into the target once for each
// output row that shows it (a copy is cheaper than a spread), and that
// BlendRowsStreamed8 blends down; `out` has kValuePadding pixels of room
// after n, which are written too.
void SpreadValuesCached8(const std::uint32_t* values, const std::int32_t* slot, int n, std::uint32_t* out);
void SpreadValuesCached16(const std::uint32_t* values, const std::int32_t* slot, int n, std::uint32_t* out);

// n pixels from `from`, a row in this core's caches, to `out`: the whole
// 64-byte lines of `out` with non-temporal stores (32 bytes a store with
// AVX2, 64 with AVX-512), the partial ones at each end with ordinary
// stores; the caller fences.
void CopyRow8(const std::uint32_t* from, int n, std::uint32_t* out);
void CopyRow16(const std::uint32_t* from, int n, std::uint32_t* out);

// out[x] = a[x] blended with b[x] by weight / 256 for x < n, rounded as
// SharpScaler's blends round: two spread rows of this core's blended down
// into the target, its lines stored as CopyRow8 stores them; the caller
// fences.
void BlendRowsStreamed8(const std::uint32_t* a, const std::uint32_t* b, int weight, int n, std::uint32_t* out);

}  // namespace td::scale
