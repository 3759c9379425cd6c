// The dialogue's tables, shared by the console tests and the same dialogue
// on the emulated text screen: the keys at the device menu, the lines at
// the mix-rate prompt, and what the program makes of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/platform.h"

namespace td::test {

// The menu of a host with a Sound Blaster at 0x220.
struct MenuCase {
  const char* what;
  std::string keys;
  std::uint16_t device;
  std::string answer;  // written after the menu
  std::size_t keysLeft;
};

inline const std::vector<MenuCase> kMenuCases{
    {"speaker", "a", 0, "a\r\n", 0},
    {"sound_blaster", "h", 7, "h\r\n", 0},
    {"no_sound", "p", NoSoundDevice, "\r\n", 0},
    // Upper case, unlisted letters, digits, Enter, Esc, blank.
    {"ignored_keys_first", std::string("AbcPq7\r\n\x1b o") + "h", 7, "h\r\n", 0},
    {"stops_at_the_first_valid", "xpa", NoSoundDevice, "\r\n", 1},
};

struct RateCase {
  const char* what;
  std::vector<std::string> lines;
  std::int16_t rate;
  int prompts;
  std::size_t linesLeft;
};

inline const std::vector<RateCase> kRateCases{
    {"plain", {"11000"}, 11000, 1, 0},
    {"text_after_a_blank", {"11000 Hz"}, 11000, 1, 0},
    {"glued_unit_then_good", {"11000Hz", "11000"}, 11000, 2, 0},
    {"empty_lines_no_new_prompt", {"", "   ", "\t", "8000"}, 8000, 1, 0},
    {"bounds", {"4999", "14001", "14000", "5000"}, 14000, 3, 1},
    {"overflow_then_hex", {"75536", "99999999999999999999", "-11000", "$2af8"}, 11000, 4, 0},
    {"empty_after_a_rejection", {"abc", "", "+11000 rest"}, 11000, 2, 0},
};

}  // namespace td::test
