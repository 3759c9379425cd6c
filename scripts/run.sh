#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds TallDrifter and runs it from
# build/bin, where the music module lies next to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" >/dev/null
cd "$root/build/bin"
exec ./talldrifter "$@"
