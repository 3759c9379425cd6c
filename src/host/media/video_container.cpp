/*
 * Maps the text after a path's last dot, in lower case, to a container.
 */
#include <cctype>

#include "host/media/video_encoder.h"

namespace td::media {

std::optional<Container> ContainerFor(const std::string& path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "clips.mp4/take".
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ending = path.substr(dot + 1);
  // tolower() is undefined for negative char values.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == "mkv") return Container::Matroska;
  if (ending == "mp4") return Container::Mp4;
  if (ending == "webm") return Container::WebM;
  if (ending == "webp") return Container::AnimatedWebP;
  return std::nullopt;
}

}  // namespace td::media
