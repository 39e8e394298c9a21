#!/bin/sh
# Playing-time accuracy on the sample deposition: libvlc's raw time and the
# engine's interpolated time against the presented audio.
# Usage: bench/playback_accuracy.sh [BUILD_DIR] [SECONDS]
set -eu
build=${1:-build}
seconds=${2:-60}
ninja -C "$build" -j2 sample_data playback_accuracy >/dev/null
for media in "$build/sample/sample.mp3" "$build/sample/sample.mp4"; do
  "$build/bench/playback_accuracy" "$media" --seconds "$seconds" 2>/dev/null
  echo
done
