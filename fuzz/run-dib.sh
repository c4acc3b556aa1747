#!/usr/bin/env bash
# Builds the DIB output fuzzer (SetDIBitsToDevice, StretchDIBits, CreatePalette on any
# block) with clang in build-fuzz/ and runs it for SECONDS (default 60) on the seeds the
# build writes. Exits non-zero on a finding, whose input is kept in
# build-fuzz/fuzz/platform_dib/findings/.
#   fuzz/run-dib.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_SDL=OFF -DTAVRIN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
fi
cmake --build build-fuzz --target fuzz_dib fuzz_dib_seeds
out=build-fuzz/fuzz/platform_dib
mkdir -p "$out/corpus" "$out/findings"
"$out/fuzz_dib" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/findings/" "$out/corpus" "$out/seeds"
