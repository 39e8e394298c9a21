#!/usr/bin/env bash
# Reading and writing the 4,000-page synthetic transcript, side by side with
# its references in one run: a plain line-by-line scan (std::getline, the
# format's practical limit), a raw memchr scan, and xmllint --stream --noout.
# Also the peak memory of parseFile + finishLoadTranscript (/usr/bin/time -v).
# Usage: bench/transcript_read.sh [BUILD_DIR]   (a Release build is made there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BUILD_GUI=OFF \
  -DQUILLMARK_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 transcript_read_bench synthetic_4000 >/dev/null
xml="$build/bench-data/synthetic_4000.xml"
export QUILLMARK_BENCH_XML="$xml"
bytes=$(stat -c %s "$xml")
echo "file: $xml ($bytes bytes)"

json="$build/transcript_read_bench.json"
"$build/bench/transcript_read_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null

# xmllint: three runs; the best wall and CPU (user + system) times are taken.
: > "$build/xmllint.times"
for _ in 1 2 3; do
  /usr/bin/time -f "%e %U %S" -a -o "$build/xmllint.times" xmllint --stream --noout "$xml"
done

# Peak memory of one read (the benchmark program's own baseline included).
/usr/bin/time -v "$build/bench/transcript_read_bench" --benchmark_filter=BM_ParseFileAndFinish \
  --benchmark_min_time=0.001 >/dev/null 2>"$build/peak.txt"
peak_kb=$(grep 'Maximum resident' "$build/peak.txt" | awk '{print $NF}')

python3 - "$json" "$build/xmllint.times" "$peak_kb" "$bytes" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
runs = [list(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
xml_wall = min(r[0] for r in runs) * 1000
xml_cpu = min(r[1] + r[2] for r in runs) * 1000
peak_kb, size = int(sys.argv[3]), int(sys.argv[4])
med = {b["run_name"]: b for b in data if b.get("aggregate_name") == "median"}
def t(name, key): return med[name][key]
parse_w, parse_c = t("BM_ParseFileAndFinish", "real_time"), t("BM_ParseFileAndFinish", "cpu_time")
line_w, line_c = t("BM_PlainLineScan", "real_time"), t("BM_PlainLineScan", "cpu_time")
raw_w, raw_c = t("BM_RawMemchrScan", "real_time"), t("BM_RawMemchrScan", "cpu_time")
wmem_c, wfile_c = t("BM_WriteXmlToMemory", "cpu_time"), t("BM_WriteXmlToFile", "cpu_time")
wfile_w = t("BM_WriteXmlToFile", "real_time")
print(f"{'':34}{'wall ms':>10}{'cpu ms':>10}")
for label, w, c in [("parseFile + finishLoadTranscript", parse_w, parse_c), ("plain line scan (getline)", line_w, line_c),
                    ("raw memchr scan", raw_w, raw_c), ("xmllint --stream --noout", xml_wall, xml_cpu),
                    ("write to memory", t("BM_WriteXmlToMemory", "real_time"), wmem_c), ("write to file (fsync)", wfile_w, wfile_c)]:
    print(f"{label:34}{w:10.0f}{c:10.0f}")
print(f"read / plain line scan: {parse_c / line_c:.2f} (cpu), {parse_w / line_w:.2f} (wall)   goal <= 2")
print(f"read / raw memchr scan: {parse_c / raw_c:.2f} (cpu)")
print(f"read / xmllint:         {parse_c / xml_cpu:.2f} (cpu), {parse_w / xml_wall:.2f} (wall)   goal <= 0.5")
print(f"write / read:           {wfile_c / parse_c:.2f} (cpu, to file), {wmem_c / parse_c:.2f} (to memory)   goal <= 1")
print(f"peak memory:            {peak_kb / 1024:.0f} MiB = {peak_kb * 1024 / size:.2f} x file size   goal <= 1.5")
PY
