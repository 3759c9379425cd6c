#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing: one apt-get update, then apt-get install
# (through sudo when not root). Downloads nothing else.
#   scripts/setup-deps.sh          what building and running need
#   scripts/setup-deps.sh --test   and what the test suite needs
#   scripts/setup-deps.sh --tools  and what the picture generator needs
#   scripts/setup-deps.sh --package  and what the Debian package needs
#   scripts/setup-deps.sh --web    and what the browser's build needs
set -euo pipefail

packages=(
  cmake g++ make pkg-config  # the build
  libsdl2-dev      # the window and the sound output (src/host/window, src/host/sdl_audio.*)
  libx11-dev libxcb1-dev  # the display check, fullscreen without a window manager (src/host/window)
  libxcb-shm0-dev  # the window's frames from shared memory on its own X connection (src/host/window)
  libxmp-dev       # the module player (src/player) and the music tool's renders
  libpng-dev       # the pictures and icons made and embedded at build time (tools/), PNG files read by the tests
  libdeflate-dev   # PNG files written (src/host/media): the renderer's frames, screenshots
  libcli11-dev     # talldrifter-render's command line
  zlib1g-dev       # the gzipped console font read at build time (tools/embed_font)
  libsndfile1-dev  # the WAV writer (src/host/media): audio.wav, sound recordings, the music tool
  # The video encoder (src/host/media): FFV1 + FLAC, H.264 (libx264) + AAC,
  # VP9 (libvpx) + Opus; Debian's libavcodec brings those encoders with it.
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  help2man         # the man pages, made from the programs' --help at build time (dist/)
  console-setup-linux  # the text mode's font (src/vga): VGA console fonts, embedded at build time
)
# The browser's build (scripts/build-web.sh): Emscripten with Debian's
# acorn for its optimiser, dpkg-source for libxmp's source package.
web=(emscripten node-acorn dpkg-dev)
if [[ "${1:-}" == "--web" ]]; then
  packages+=("${web[@]}")
fi
if [[ "${1:-}" == "--test" ]]; then
  # The browser's build and its tests in headless Chromium.
  packages+=("${web[@]}" chromium)
  packages+=(libgtest-dev)      # the unit tests
  packages+=(libbenchmark-dev)  # bench/, built with the tests
  # The picture generator (tools/pictures), built with the tests so that it
  # keeps building; the build leaves it out without FreeType.
  packages+=(libfreetype-dev)
  # The window tests (tests/e2e, tests/host_window): a virtual X server, keys
  # and the close button (xdotool, libx11 for wm_close), screenshots
  # (ImageMagick's import and convert), the terminal (tmux), a window
  # manager for fullscreen with one (openbox) and xprop to see it running.
  packages+=(xvfb xdotool libx11-dev imagemagick tmux openbox x11-utils)
  # The install test (tests/install): the desktop entry's validator, man -l
  # (man-db, with groff-base to format the pages), the AppStream validator;
  # the package test: the Debian package's linter (dpkg-shlibdeps, in
  # dpkg-dev, declares its dependencies; cpack comes with cmake).
  packages+=(desktop-file-utils man-db appstream lintian dpkg-dev)
  # The sanitizer build of scripts/test.sh and the fuzz targets (scripts/fuzz.sh):
  # clang with libFuzzer and the sanitizer runtimes.
  packages+=(clang-14 libclang-rt-14-dev)
  # ffprobe and ffmpeg decode the videos again in the capture tests.
  packages+=(ffmpeg)
fi
if [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev)  # dpkg-shlibdeps: the package's dependencies (scripts/package.sh)
fi
if [[ "${1:-}" == "--tools" ]]; then
  # The picture generator: FreeType and its fonts.
  packages+=(libfreetype-dev)
  packages+=(fonts-kaushanscript fonts-kristi fonts-blankenburg fonts-gamaliel fonts-league-spartan)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
