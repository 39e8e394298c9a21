#!/usr/bin/env bash
# Installs what the build needs, builds the programs and the sample deposition,
# and starts Quillmark on the sample.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# Let ccache reuse objects built in another checkout of the project.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD_DIR" -j2 --target Quillmark
if cmake --build "$BUILD_DIR" --target help | grep -q sample_data; then
  cmake --build "$BUILD_DIR" --target sample_data
fi
sample="$BUILD_DIR/sample/sample.xml"
if [ -f "$sample" ]; then
  exec "$BUILD_DIR/src/gui/Quillmark" "$sample"
else
  exec "$BUILD_DIR/src/gui/Quillmark"
fi
