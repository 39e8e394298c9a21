#!/bin/sh
# Builds the package fuzz targets with clang 19 (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; every finding stops the run) in build-fuzz/ and
# runs each on its seed corpus for RUNS inputs (default 1000000).
#   fuzz/package_fuzz.sh [RUNS [TARGET...]]   (targets: sync_records settings_file zip_container)
set -eu
cd "$(dirname "$0")/.."
RUNS=${1:-1000000}
[ $# -gt 0 ] && shift
TARGETS=${*:-sync_records settings_file zip_container}
FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -O1 -g"
CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUILLMARK_BUILD_GUI=OFF -DQUILLMARK_BUILD_TESTS=OFF -DQUILLMARK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_C_FLAGS="$FLAGS" >/dev/null
cmake --build build-fuzz -j2 --target quillmark_core
mkdir -p build-fuzz/fuzz
for target in $TARGETS; do
  clang++-19 -std=c++23 -fsanitize=address,undefined,fuzzer -fno-sanitize-recover=all -O1 -g -Isrc \
    "fuzz/fuzz_$target.cpp" build-fuzz/src/libquillmark_core.a \
    $(pkg-config --libs minizip libvlc) -lz -lcurl -lcrypto -lpthread -o "build-fuzz/fuzz/fuzz_$target"
  work="build-fuzz/fuzz/work-$target"
  mkdir -p "$work"
  cp fuzz/corpus/$target/* "$work/"
  "build-fuzz/fuzz/fuzz_$target" -runs="$RUNS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work" \
    > "build-fuzz/fuzz/run-$target.log" 2>&1
  echo "$target: $(grep -c . "$work"/* | wc -l) corpus files, $(grep stat::number_of_executed_units "build-fuzz/fuzz/run-$target.log")"
done
