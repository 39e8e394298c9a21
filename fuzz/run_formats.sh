#!/usr/bin/env bash
# Builds the fuzz targets of the plain-text, PTF and VID readers with clang 19
# (libFuzzer, ASan, UBSan) and runs each, seeded from fuzz/corpus/<target>.
#   fuzz/run_formats.sh [RUNS] [TARGET...]   (default 1000000 inputs; text_import ptf vid)
# Needs clang-19 (tools/install-deps.sh installs it). Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
runs="${1:-1000000}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text_import ptf vid)
out="$root/build-fuzz"
CXX="${CXX_FUZZ:-clang++-19}"
mkdir -p "$out"
sources=(
  src/transcript/format_common.cpp src/transcript/text_import.cpp src/transcript/ptf_format.cpp
  src/transcript/vid_format.cpp src/transcript/transcript.cpp
  src/support/error.cpp src/support/file_io.cpp src/support/progress.cpp src/support/text_encoding.cpp
)
objs=()
for s in "${sources[@]}"; do
  o="$out/$(echo "$s" | tr '/' '_').o"
  if [ ! -f "$o" ] || [ "$root/$s" -nt "$o" ]; then
    "$CXX" -std=c++23 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined \
      -I"$root/src" -c "$root/$s" -o "$o"
  fi
  objs+=("$o")
done
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1
for t in "${targets[@]}"; do
  "$CXX" -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src" \
    "$here/fuzz_$t.cpp" "${objs[@]}" -o "$out/fuzz_$t"
  mkdir -p "$out/corpus_$t"
  echo "== fuzz_$t: $runs inputs"
  "$out/fuzz_$t" -runs="$runs" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$out/corpus_$t" "$here/corpus/$t"
done
