#!/usr/bin/env bash
# Builds one fuzzer with clang in build-fuzz/ and runs it for SECONDS (default 60) on the
# seeds the build writes. Exits non-zero on a finding, whose input is kept in the fuzzer's
# findings/ folder under build-fuzz/fuzz/; the last line gives its executions, coverage and
# findings.
#   fuzz/run.sh picture|dib|options|utf8|package|pool|design [SECONDS]
#     picture  the DibImage loader
#     dib      the layer's DIB output (SetDIBitsToDevice, StretchDIBits, CreatePalette on any block)
#     options  tavrin-sim's argument parsing (a sweep's, merge's)
#     utf8     the layer's UTF-8 reader and writer
#     package  reading a package's descriptor and means header back, to pool it
#     pool     what merge reads: packages and shards opened whole and pooled
#     design   the design reader (tavrin-sim --design)
# TAVRIN_FUZZ_BUILT=1 skips the build (./dev fuzz builds every fuzzer once first).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  picture) fuzzer=fuzz_picture out=build-fuzz/fuzz/picture ;;
  dib) fuzzer=fuzz_dib out=build-fuzz/fuzz/platform_dib ;;
  options) fuzzer=fuzz_options out=build-fuzz/fuzz/sim_options ;;
  design) fuzzer=fuzz_design out=build-fuzz/fuzz/design ;;
  utf8) fuzzer=fuzz_utf8 out=build-fuzz/fuzz/utf8 ;;
  package) fuzzer=fuzz_package out=build-fuzz/fuzz/package ;;
  pool) fuzzer=fuzz_pool out=build-fuzz/fuzz/pool ;;
  *) echo "usage: fuzz/run.sh picture|dib|options|utf8|package|pool|design [SECONDS]" >&2; exit 2 ;;
esac
seconds=${2:-60}
if [ "${TAVRIN_FUZZ_BUILT:-0}" != 1 ]; then
  fuzz/build.sh "$fuzzer" "${fuzzer}_seeds"
fi
mkdir -p "$out/corpus" "$out/findings"
log="$out/last-run.log"
# Up to 70000 bytes, so that inputs reach past the first 64 KB of a block.
status=0
"$out/$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/findings/" "$out/corpus" "$out/seeds" \
  2> >(tee "$log" >&2) || status=$?
wait
# libFuzzer's own last lines: the coverage at the end and the executions done.
cov=$(grep -oE '(DONE|INITED) +cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
found=$(find "$out/findings" -type f | wc -l)
echo "fuzz/run.sh: $1: ${runs:-?} executions in ${seconds} s, ${cov:-coverage unknown}, $found finding(s) in $out/findings, status $status"
exit $status
