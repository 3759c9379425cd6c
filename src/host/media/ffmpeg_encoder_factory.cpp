// The one function libtalldrifter-video.so exports (video_encoder_module.h).
#include "host/media/ffmpeg_encoder.h"

extern "C" __attribute__((visibility("default"))) td::media::VideoEncoder* td_new_video_encoder() {
  return new td::media::FfmpegEncoder();
}
