/*
 * Plays a module through libxmp into a buffer of 16-bit mono samples, and writes such a buffer as
 * a WAV file. RenderPass collects frame after frame until the loop and any extra time are done,
 * and WriteWav stores the result; both report failure as RenderError.
 */
#include "render.h"

#include <xmp.h>

#include <cstring>
#include <memory>

#include "host/media/wav_writer.h"
#include "player/mod_layout.h"

namespace td::music {

Render RenderPass(std::vector<uint8_t> module, int rate, double extraSeconds, double maxSeconds) {
  using namespace td::mod;
  // module is a copy, so changing its tag does not touch the caller's bytes.
  if (module.size() >= kHeaderBytes && std::memcmp(&module[kTagAt], "M.K.", kTagBytes) == 0) {
    std::memcpy(&module[kTagAt], "M!K!", kTagBytes);
  }
  // The pointer frees only the context; the player and the module are ended by hand, in that
  // order, on each path out.
  std::unique_ptr<std::remove_pointer_t<xmp_context>, void (*)(xmp_context)> ctx(xmp_create_context(),
                                                                                 xmp_free_context);
  if (xmp_load_module_from_memory(ctx.get(), module.data(), static_cast<long>(module.size())) != 0)
    throw RenderError("libxmp cannot load the module");
  Render out;
  out.rate = rate;
  xmp_module_info info;
  xmp_get_module_info(ctx.get(), &info);
  out.type = info.mod->type;
  if (xmp_start_player(ctx.get(), rate, XMP_FORMAT_MONO) != 0) {
    xmp_release_module(ctx.get());
    throw RenderError("libxmp cannot start the player");
  }
  const std::size_t extra = static_cast<std::size_t>(extraSeconds * rate);
  const std::size_t limit = static_cast<std::size_t>(maxSeconds * rate);
  std::size_t loopAt = 0;
  xmp_frame_info fi;
  for (;;) {
    if (xmp_play_frame(ctx.get()) != 0) break;
    xmp_get_frame_info(ctx.get(), &fi);
    // This frame already belongs to the next pass, so loopAt is taken before its samples are
    // added. Without extra time the loop ends right here; 2 extra seconds at rate 11000 go on for
    // at least 22000 samples, in whole frames.
    if (!out.looped && fi.loop_count > 0) {
      out.looped = true;
      out.loopPosition = fi.pos;
      loopAt = out.pcm.size();
    }
    if (out.looped && out.pcm.size() >= loopAt + extra) break;
    out.positions.push_back(fi.pos);
    const auto* samples = static_cast<const int16_t*>(fi.buffer);
    // buffer_size counts bytes, two for each sample.
    out.pcm.insert(out.pcm.end(), samples, samples + fi.buffer_size / 2);
    if (out.pcm.size() > limit + extra) {
      xmp_end_player(ctx.get());
      xmp_release_module(ctx.get());
      throw RenderError("no loop within the time limit");
    }
  }
  xmp_end_player(ctx.get());
  xmp_release_module(ctx.get());
  return out;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& pcm, int rate) {
  using td::media::WavLength;
  using td::media::WavWriter;
  const WavLength length =
      pcm.size() * 2 <= WavWriter::kWavMaxDataBytes ? WavLength::FitsWav : WavLength::Unbounded;
  WavWriter wav;
  td::HostResult error = wav.open(path, rate, 1, length);
  if (!error) error = wav.write(pcm);
  if (!error) error = wav.close();
  if (error) throw RenderError(error->message);
}

}  // namespace td::music
