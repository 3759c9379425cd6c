// The FFmpeg encoder as a module loaded at run time, so that a program that
// records only on request (the window, Ctrl+F7) does not map FFmpeg's
// libraries (some 160 of them, 30 MB) until it does.
//
// The module, libtalldrifter-video.so, lies beside the program (the build's
// bin folder) or in the installation's lib/talldrifter folder; it exports
// one C function, kVideoEncoderFactory, that makes a new encoder.
#pragma once

#include <memory>

#include "errors/host_error.h"
#include "host/media/video_encoder.h"

namespace td::media {

inline constexpr const char* kVideoEncoderModule = "libtalldrifter-video.so";
inline constexpr const char* kVideoEncoderFactory = "td_new_video_encoder";

// Loads the module (the first call; later ones find it loaded) and makes a
// new encoder into `out`. Called on the thread that starts a recording. The
// module stays loaded until the process ends: encoders and their threads
// may still run when the caller goes.
HostResult LoadVideoEncoder(std::unique_ptr<VideoEncoder>& out);

}  // namespace td::media
