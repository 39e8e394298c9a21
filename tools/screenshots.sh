#!/usr/bin/env bash
# Starts Quillmark as a new user would (the README's run command,
# tools/run-sample.sh) on a virtual X display, plays the sample deposition and
# takes screenshots: playing, double spaced with timestamps, and in the
# monospaced font. The pictures go to build/screenshots (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$OUT"

# A fresh user: settings and documents in a scratch folder.
SCRATCH=$(mktemp -d)
export XDG_CONFIG_HOME="$SCRATCH/config" XDG_DOCUMENTS_DIR="$SCRATCH/Documents"
# No sound card here: libvlc plays to a dummy output.
export QUILLMARK_VLC_ARGS="--aout=dummy"

DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUMBER"
sleep 1

tools/run-sample.sh >"$OUT/run.log" 2>&1 &
APP_PID=$!

# Wait for the main window (the build may run first).
WIN=
for _ in $(seq 1 600); do
  WIN=$(xdotool search --onlyvisible --name '^Quillmark' 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] && break
  sleep 1
done
[ -n "$WIN" ] || { echo "Quillmark did not show its window; see $OUT/run.log" >&2; exit 1; }
sleep 3

shot() { import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }
keys() { xdotool windowfocus --sync "$WIN" 2>/dev/null || true; xdotool key --delay 150 "$@"; sleep 1; }

# The window comes up maximised for the screenshots.
xdotool windowsize "$WIN" 1280 800 windowmove "$WIN" 0 0
sleep 1
shot startup
keys p            # play
sleep 8
shot playing
keys alt+o d      # Options > Double Space
keys alt+o i      # Options > Show Time Stamps
sleep 3
shot double-spaced-timestamps
keys x            # the monospaced face
sleep 3
shot courier
keys p            # pause
