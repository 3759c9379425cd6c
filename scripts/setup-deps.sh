#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing: one apt-get update, then apt-get install
# (through sudo when not root). Downloads nothing else.
#   scripts/setup-deps.sh          what building and running need
#   scripts/setup-deps.sh --test   and what the test suite needs
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libxmp-dev libpng-dev libfreetype-dev libsamplerate0-dev libcli11-dev
  libsndfile1-dev  # the WAV writer (src/host/media): audio.wav, sound recordings, the music tool
  # The video encoder (src/host/media): FFV1 + FLAC, H.264 (libx264) + AAC,
  # VP9 (libvpx) + Opus; Debian's libavcodec brings those encoders with it.
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libbenchmark-dev
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth xdotool x11-utils libx11-dev imagemagick tmux sox)
  # The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes.
  packages+=(clang-14 libclang-rt-14-dev)
  # ffprobe and ffmpeg decode the videos again in the capture tests.
  packages+=(ffmpeg)
fi
if [[ "${1:-}" == "--tools" ]]; then
  # The picture generator's fonts.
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
