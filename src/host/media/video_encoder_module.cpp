/*
 * Finds the encoder module in one of two places, loads it and calls its exported factory function.
 * Failures come back as a HostError, and `out` is replaced only after the factory was found.
 */
#include "host/media/video_encoder_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "host/program_folder.h"

namespace td::media {

HostResult LoadVideoEncoder(std::unique_ptr<VideoEncoder>& out) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return HostError{"cannot find the program's folder", 1};
  // Beside the program (the build), then the installation's lib folder,
  // found from the program's bin folder so that a moved prefix still works.
  const std::string places[] = {folder + kVideoEncoderModule,
                                folder + TD_VIDEO_MODULE_FROM_BIN "/" + kVideoEncoderModule};
  std::string why;
  void* module = nullptr;
  for (const std::string& place : places) {
    // Skipping absent files keeps `why` for a module that exists but would not load, which says
    // more than "cannot find".
    if (::access(place.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a recording.
    module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) break;
    why = ::dlerror();
  }
  if (module == nullptr) {
    return HostError{why.empty() ? std::string("cannot find ") + kVideoEncoderModule + " (looked for " +
                                       places[0] + " and " + places[1] + ")"
                                 : why,
                     1};
  }
  using Factory = VideoEncoder* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(module, kVideoEncoderFactory));
  if (factory == nullptr) return HostError{std::string(kVideoEncoderModule) + ": " + ::dlerror(), 1};
  out.reset(factory());
  return std::nullopt;
}

}  // namespace td::media
