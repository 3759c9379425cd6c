/*
 * Settles the present path by plain string tests and one directory listing, keeping no state
 * between calls.
 */
#include "host/window/present_path.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace td::window {

bool PresentPathForced(const char* forced) {
  // The match is exact: "GPU" or an empty value forces nothing, so renderNode decides.
  return forced != nullptr && (std::strcmp(forced, "cpu") == 0 || std::strcmp(forced, "gpu") == 0);
}

PresentPath ChoosePresentPath(const char* forced, bool renderNode) {
  if (PresentPathForced(forced)) return std::strcmp(forced, "gpu") == 0 ? PresentPath::Gpu : PresentPath::Cpu;
  return renderNode ? PresentPath::Gpu : PresentPath::Cpu;
}

bool SoftwareRenderer(std::string_view sdlName, std::string_view glRenderer) {
  if (sdlName == "software") return true;
  // Found anywhere in the string, since drivers add details after the name.
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (glRenderer.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

bool HasRenderNode() {
  std::error_code error;
  // With the error code, a missing /dev/dri gives an empty loop, hence false, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace td::window
