/*
 * Builds the title afresh from the stored texts, changing none of them.
 */
#include "host/window/window_title.h"

namespace td::window {

namespace {

constexpr const char* kName = "TallDrifter";

}  // namespace

std::string WindowTitle::at(MonoNs now) const {
  // At exactly lineUntil_ the line no longer shows.
  if (!line_.empty() && now < lineUntil_) return std::string(kName) + " - " + line_;
  if (!hint_.empty()) return std::string(kName) + " - " + hint_;
  return kName;
}

}  // namespace td::window
