// The mix-rate dialogue on any typed text: the entry parser agrees with the
// bounds, and the dialogue, fed the text line by line, either accepts a rate
// within 5000..14000 or ends at the end of input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/mix_rate.h"
#include "app/platform.h"

namespace {

// Types the input one line at a time (split at line feeds).
class TypedConsole final : public td::Console {
 public:
  explicit TypedConsole(std::string_view text) : text_(text) {}
  void write(std::string_view) override {}
  td::HostResult readKey(char&) override { return td::HostError{"no keys"}; }
  td::HostResult readLine(std::string& line) override {
    if (done_) return td::HostError{"end of input"};
    const std::size_t end = text_.find('\n');
    line = std::string(text_.substr(0, end));
    if (end == std::string_view::npos) {
      done_ = true;
    } else {
      text_.remove_prefix(end + 1);
    }
    return std::nullopt;
  }
  void flushInput() override {}
  void clearScreen() override {}

 private:
  std::string_view text_;
  bool done_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view line = text.substr(0, text.find('\n'));
  const std::string_view entry = td::FirstEntry(line);
  if (entry.find_first_of(" \t") != std::string_view::npos) std::abort();
  if (!entry.empty() && line.find(entry) == std::string_view::npos) std::abort();
  const std::optional<std::int64_t> number = td::ParseEntryNumber(entry);
  const std::optional<std::int16_t> rate = td::MixRateFromEntry(entry);
  const bool inRange = number && *number >= td::kMinMixRate && *number <= td::kMaxMixRate;
  if (rate.has_value() != inRange || (rate && *rate != *number)) std::abort();

  TypedConsole console(text);
  std::int16_t mixRate = 0;
  const td::HostResult result = td::ReadMixRate(console, mixRate);
  if (!result && (mixRate < td::kMinMixRate || mixRate > td::kMaxMixRate)) std::abort();
  return 0;
}
