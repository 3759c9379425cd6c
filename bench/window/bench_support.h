// What the window's measuring programs share: a console that is never
// read (the effects run without the dialogue) and the percentiles of a
// set of figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"

namespace td::bench {

class NullConsole final : public Console {
 public:
  void write(std::string_view) override {}
  HostResult readKey(char&) override { return HostError{"no input", 1}; }
  HostResult readLine(std::string&) override { return HostError{"no input", 1}; }
  void flushInput() override {}
  void clearScreen() override {}
};

// The value at fraction p (0 to 1) of the sorted figures; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace td::bench
