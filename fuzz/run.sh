#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 19 (ASan + UBSan) in build-fuzz and
# runs them on their seeds: the test fixtures of their area and
# fuzz/corpus/<name> when present.
#   fuzz/run.sh [TARGET|all] [RUNS] [SECONDS]   default: deposition_xml_fuzz 1000000, no time limit
# SECONDS stops each target after that long (libFuzzer's -max_total_time) on a busy machine.
# Targets: deposition_xml_fuzz fuzz_text_import fuzz_ptf fuzz_vid
#          fuzz_sync_records fuzz_settings_file fuzz_zip_container fuzz_sync_package
#          fuzz_proofing_answers
# Every target runs under a memory limit of 512 MB: a reader that allocates
# from what a file claims, instead of what it holds, is found that way.
# clang-19 and libclang-rt-19-dev come from tools/install-deps.sh. Not part of the test run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-deposition_xml_fuzz}"
runs="${2:-1000000}"
seconds="${3:-0}"
if [ "$target" = all ]; then
  for t in deposition_xml_fuzz fuzz_text_import fuzz_ptf fuzz_vid fuzz_sync_records fuzz_settings_file fuzz_zip_container fuzz_sync_package fuzz_proofing_answers; do
    echo "== $t"
    "$0" "$t" "$runs" "$seconds"
  done
  exit 0
fi
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLMARK_BUILD_FUZZ=ON -DQUILLMARK_BUILD_GUI=OFF -DQUILLMARK_BUILD_TESTS=OFF -DQUILLMARK_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" -j2 "$target"

corpus="$build/corpus-$target"
mkdir -p "$corpus"
seeds=()
name="${target#fuzz_}"
[ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
case "$target" in
  deposition_xml_fuzz)
    cp -n "$root"/tests/transcript/data/*.xml "$corpus/" 2>/dev/null || true
    # A few pages as the program writes them, when the generator is there.
    if [ -f "$root/tools/make_synthetic_transcript.py" ] && [ ! -f "$corpus/synthetic_2.xml" ]; then
      python3 "$root/tools/make_synthetic_transcript.py" --pages 2 "$corpus/synthetic_2.xml" >/dev/null
    fi ;;
esac
dict=()
[ -f "$root/fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
"$build/fuzz/$target" -artifact_prefix="$build/" -runs="$runs" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=512 "${dict[@]}" "$corpus" "${seeds[@]}" \
  2>&1 | tail -n 25
