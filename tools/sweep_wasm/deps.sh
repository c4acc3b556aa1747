#!/usr/bin/env bash
# Builds zlib, libpng, FreeType and nettle (for the packages' SHA-256) for WebAssembly from
# Debian's source packages, the versions the desktop build links, so that the browser's sweep
# writes the same PNG bytes and the same hashes as tavrin-sim.
#   tools/sweep_wasm/deps.sh BUILD_DIR   → BUILD_DIR/install/{include,lib}
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out/src"

# The installed package's version, or when the mirror no longer serves its source, the
# newest source of the same upstream release it has (later Debian revisions only mend the
# reader).
candidates() {
  local source=$1 installed=$2 versions
  versions=$(apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru)
  echo "$installed"
  grep -F "${installed%-*}-" <<<"$versions" | grep -vxF "$installed" || true
}

# unpack SOURCE BINARY → prints the unpacked tree
unpack() {
  local source=$1 binary=$2 installed version dir
  installed=$(dpkg-query -W -f='${Version}' "$binary")
  for version in $(candidates "$source" "$installed"); do
    dir="$out/src/$source-${version//[:+~]/_}"
    [ -d "$dir/tree" ] && { echo "$dir/tree"; return; }
    rm -rf "$dir" && mkdir -p "$dir"
    if (cd "$dir" && apt-get source --download-only -qq "$source=$version" >/dev/null 2>&1 &&
          dpkg-source --no-check -x ./*.dsc tree >/dev/null); then
      echo "$dir/tree"
      return
    fi
    rm -rf "$dir"
  done
  echo "deps.sh: no source of $source $installed could be fetched (is there a deb-src entry?)" >&2
  exit 1
}

stamp="$out/install/.versions"
# This script itself too, so that a change of its flags rebuilds.
want="$(sha1sum < "$0" | cut -c1-12) nettle $(dpkg-query -W -f='${Version}' nettle-dev) zlib $(dpkg-query -W -f='${Version}' zlib1g-dev) png $(dpkg-query -W -f='${Version}' libpng-dev) ft $(dpkg-query -W -f='${Version}' libfreetype-dev)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi
rm -rf "$out/install" "$out/build"

build() {  # build NAME TREE cmake-args...
  local name=$1 tree=$2
  shift 2
  emcmake cmake -S "$tree" -B "$out/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out/install" -DCMAKE_PREFIX_PATH="$out/install" \
    -DCMAKE_FIND_ROOT_PATH="$out/install" "$@" >/dev/null
  cmake --build "$out/build/$name" >/dev/null
  cmake --install "$out/build/$name" >/dev/null
}

zlib_tree=$(unpack zlib zlib1g-dev)
png_tree=$(unpack libpng1.6 libpng-dev)
freetype_tree=$(unpack freetype libfreetype-dev)
# FreeType's anti-aliasing rasteriser flattens Bézier arcs in steps on x86-64 and ARM64 and
# by halving elsewhere, which puts some pixels of some glyphs a level apart: WebAssembly
# takes the desktop's way, so that the PNG's text has the desktop's pixels.
grep -q '__wasm__' "$freetype_tree/src/smooth/ftgrays.c" ||
  sed -i 's/^    defined( __aarch64__ ) || \\$/    defined( __aarch64__ ) || defined( __wasm__ ) || \\/' \
    "$freetype_tree/src/smooth/ftgrays.c"
grep -q '__wasm__' "$freetype_tree/src/smooth/ftgrays.c" ||
  { echo "deps.sh: cannot set FreeType's way of flattening arcs" >&2; exit 1; }
# zlib's own configure (its CMake file wants the Windows files the Debian tarball drops).
rm -rf "$out/build/zlib" && mkdir -p "$out/build" && cp -r "$zlib_tree" "$out/build/zlib"
(cd "$out/build/zlib" && CFLAGS=-O2 emconfigure ./configure --static --prefix="$out/install" >/dev/null &&
   emmake make -j"$(nproc)" libz.a >/dev/null && emmake make install >/dev/null)
build png "$png_tree" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON \
  -DZLIB_INCLUDE_DIR="$out/install/include" -DZLIB_LIBRARY="$out/install/lib/libz.a"
# FreeType's gzip support takes the zlib above (its own copy would clash with it); the
# other optional libraries only serve other font formats.
build freetype "$freetype_tree" -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$out/install/include" \
  -DZLIB_LIBRARY="$out/install/lib/libz.a" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
nettle_tree=$(unpack nettle nettle-dev)
# nettle's own configure; its symmetric half only (the public-key half wants GMP), in C (no
# assembler for WebAssembly). cp -a keeps the times, so that make does not rerun autoconf.
rm -rf "$out/build/nettle" && cp -a "$nettle_tree" "$out/build/nettle"
(cd "$out/build/nettle" && CFLAGS=-O2 emconfigure ./configure --host=wasm32-unknown-emscripten \
   --disable-assembler --disable-shared --disable-public-key --disable-documentation \
   --disable-openssl --disable-fat --prefix="$out/install" >/dev/null &&
   emmake make -j"$(nproc)" libnettle.a >/dev/null && emmake make install-headers >/dev/null &&
   cp libnettle.a "$out/install/lib/")
echo "$want" > "$stamp"
