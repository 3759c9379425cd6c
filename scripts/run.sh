#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds TallDrifter and runs it from
# build/bin, where the music module lies next to the program. Says what it
# does before each step; the build shows CMake's own progress lines.
#   scripts/run.sh [ARGUMENTS]   the arguments go to the program
#   scripts/run.sh --web [PORT]  the browser's version instead, served on
#                                this machine (scripts/serve-web.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == "--web" ]]; then
  shift
  exec "$root/scripts/serve-web.sh" "$@"
fi
step() { printf '\n== %s\n' "$*"; }

step "Checking the Debian packages the build needs (installs only the missing ones)"
"$root/scripts/setup-deps.sh"
step "Configuring the build in build/"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF >/dev/null
step "Building (about a minute the first time, seconds after that)"
cmake --build "$root/build" -j"$(nproc)"
step "Starting build/bin/talldrifter: answer the two questions in this terminal"
cd "$root/build/bin"
exec ./talldrifter "$@"
