#!/usr/bin/env bash
# Builds one fuzzer with clang in build-fuzz/ and runs it for SECONDS (default 60) on the
# seeds the build writes. Exits non-zero on a finding, whose input is kept in the fuzzer's
# findings/ folder under build-fuzz/fuzz/.
#   fuzz/run.sh picture|dib|options|utf8|package|design [SECONDS]
#     picture  the DibImage loader
#     dib      the layer's DIB output (SetDIBitsToDevice, StretchDIBits, CreatePalette on any block)
#     options  tavrin-sim's argument parsing
#     utf8     the layer's UTF-8 reader and writer
#     package  reading a package's descriptor and means header back, to pool it
#     design   the design reader (tavrin-sim --design)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  picture) fuzzer=fuzz_picture out=build-fuzz/fuzz/picture ;;
  dib) fuzzer=fuzz_dib out=build-fuzz/fuzz/platform_dib ;;
  options) fuzzer=fuzz_options out=build-fuzz/fuzz/sim_options ;;
  design) fuzzer=fuzz_design out=build-fuzz/fuzz/design ;;
  utf8) fuzzer=fuzz_utf8 out=build-fuzz/fuzz/utf8 ;;
  package) fuzzer=fuzz_package out=build-fuzz/fuzz/package ;;
  *) echo "usage: fuzz/run.sh picture|dib|options|utf8|package|design [SECONDS]" >&2; exit 2 ;;
esac
seconds=${2:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_SDL=OFF -DTAVRIN_BUILD_BENCH=OFF -DTAVRIN_BUILD_PYTHON=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
fi
cmake --build build-fuzz --target "$fuzzer" "${fuzzer}_seeds"
mkdir -p "$out/corpus" "$out/findings"
# Up to 70000 bytes, so that inputs reach past the first 64 KB of a block.
"$out/$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/findings/" "$out/corpus" "$out/seeds"
