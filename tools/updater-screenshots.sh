#!/usr/bin/env bash
# Shows QuillmarkUpdater on a virtual X display against a reference service on
# 127.0.0.1 (a private certificate authority made here), and takes
# screenshots: the list as started by hand, and after "Get Updates". The
# programs come from a scratch install of the build (cmake --install); the
# pictures go to build/screenshots (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT=$(realpath -m "${1:-$BUILD/screenshots}")
mkdir -p "$OUT"

SCRATCH=$(mktemp -d)
export XDG_CONFIG_HOME="$SCRATCH/config" XDG_CONFIG_DIRS="$SCRATCH/xdg" XDG_DOCUMENTS_DIR="$SCRATCH/Documents"
DISPLAY_NUMBER=${DISPLAY_NUMBER:-96}
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

cmake --install "$BUILD" --prefix "$SCRATCH/prefix" >/dev/null
BIN="$SCRATCH/prefix/bin"

# The service's certificate, signed by an authority the updater is told to trust.
cd "$SCRATCH"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj '/CN=Screenshot CA' \
  -keyout ca.key -out ca.pem 2>/dev/null
echo "subjectAltName=IP:127.0.0.1" > ext.cnf
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout server.key \
  -out server.csr 2>/dev/null
openssl x509 -req -days 1 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -extfile ext.cnf \
  -out server.pem 2>/dev/null
cd - >/dev/null

# Published: two changed files (one of several megabytes), two unchanged.
echo "notes of the installed release" > "$BIN/release notes.txt"
echo "notes of the new release" > "$SCRATCH/release notes.txt"
head -c 6000000 /dev/urandom > "$SCRATCH/voices.dat"
"$BIN/quillmark-service" init "$SCRATCH/service" >/dev/null
for f in "$SCRATCH/release notes.txt" "$SCRATCH/voices.dat" "$BIN/QuillmarkUpdater" "$BIN/quillmark-service"; do
  "$BIN/quillmark-service" publish "$SCRATCH/service" "$f" >/dev/null
done
PORT=$((20000 + RANDOM % 20000))
"$BIN/quillmark-service" serve "$SCRATCH/service" --cert "$SCRATCH/server.pem" --key "$SCRATCH/server.key" \
  --port "$PORT" >"$OUT/service.log" 2>&1 &
PIDS+=($!)

mkdir -p "$XDG_CONFIG_HOME/Vantrel/registry"
cat > "$XDG_CONFIG_HOME/Vantrel/registry/HKEY_CURRENT_USER.reg" <<REG
Quillmark registry hive 1
[SOFTWARE\\Vantrel\\Quillmark]
"ServiceHost"="127.0.0.1:$PORT"
"ServiceCAFile"="$SCRATCH/ca.pem"
REG

Xvfb ":$DISPLAY_NUMBER" -screen 0 800x500x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NUMBER"
sleep 1

"$BIN/QuillmarkUpdater" >"$OUT/updater.log" 2>&1 &
PIDS+=($!)
WIN=
for _ in $(seq 1 30); do
  WIN=$(xdotool search --onlyvisible --name '^QuillmarkUpdater' 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] && break
  sleep 1
done
[ -n "$WIN" ] || { echo "QuillmarkUpdater did not show its window; see $OUT/updater.log" >&2; exit 1; }
sleep 2
import -window root "$OUT/updater-list.png"; echo "$OUT/updater-list.png"
# "Get Updates" (the default button takes Return).
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key Return || true
sleep 4
import -window root "$OUT/updater-updated.png"; echo "$OUT/updater-updated.png"
