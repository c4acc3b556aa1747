#!/usr/bin/env bash
# Configures build-fuzz/ with clang's fuzzer and sanitizers once, then builds the targets
# given (fuzzers and their seeds).
#   fuzz/build.sh TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_SDL=OFF -DTAVRIN_BUILD_BENCH=OFF -DTAVRIN_BUILD_PYTHON=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
fi
cmake --build build-fuzz -j"${TAVRIN_FUZZ_JOBS:-3}" --target "$@"
