#!/usr/bin/env bash
# Builds the Debian package: installs what the build needs, builds in
# build/ as scripts/run.sh does, and writes
# build/package/talldrifter_VERSION_ARCH.deb (installing into /usr, its
# dependencies found by dpkg-shlibdeps). Install it with
#   sudo dpkg -i build/package/talldrifter_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
step() { printf '\n== %s\n' "$*"; }

step "Checking the Debian packages the build needs (installs only the missing ones)"
"$root/scripts/setup-deps.sh" --package
step "Configuring the build in build/"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF >/dev/null
step "Building"
cmake --build "$root/build" -j"$(nproc)"
step "Making the package in build/package/"
cpack --config "$root/build/CPackConfig.cmake" -B "$root/build/package"
ls "$root"/build/package/talldrifter_*.deb
