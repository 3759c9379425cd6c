// Placeholder until the main routine lands.
#include <cstdio>

int main() {
  std::puts(" - zEPHRa! - Part1: TallDrifter ");
  return 0;
}
