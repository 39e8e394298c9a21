#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quillmark.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libvlc-dev vlc-plugin-base vlc-plugin-video-output
  libcurl4-openssl-dev libssl-dev zlib1g-dev libminizip-dev
  libcpp-httplib-dev libsqlite3-dev sqlite3 nettle-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  espeak-ng sox libsox-fmt-mp3 ffmpeg
  zip unzip python3 libxml2-utils
  clang-19 libclang-rt-19-dev
  xvfb xauth x11-apps imagemagick fonts-dejavu-core xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
