#!/usr/bin/env bash
# Builds FreeType for WebAssembly from Debian's own source package, the version the
# desktop build links, so that the browser draws the same glyph bits.
#   cmake/web/freetype.sh BUILD_DIR     → BUILD_DIR/freetype/install/{include,lib}
set -euo pipefail
out=$(realpath -m "$1/freetype")
here=$(dirname "$(realpath "$0")")
version=$(dpkg-query -W -f='${Version}' libfreetype-dev)
stamp="$out/install/.version"
want="$version $(sha1sum "$here/ftmodule.h" | cut -c1-12)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi

rm -rf "$out"
mkdir -p "$out/src"
(cd "$out/src" && apt-get source --download-only -qq "freetype=$version" >/dev/null 2>&1 ||
   { echo "freetype.sh: apt-get source freetype=$version failed (is there a deb-src entry?)" >&2; exit 1; })
(cd "$out/src" && dpkg-source --no-check -x ./*.dsc tree >/dev/null)
# Only the modules that draw TrueType (see ftmodule.h).
cp "$here/ftmodule.h" "$out/src/tree/include/freetype/config/ftmodule.h"

# The desktop's features that change outlines or hinting are on by default in the source;
# the optional libraries (zlib, bzip2, PNG, HarfBuzz, Brotli) only serve other formats.
emcmake cmake -S "$out/src/tree" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out/install" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build "$out/build" >/dev/null
cmake --install "$out/build" >/dev/null
echo "$want" > "$stamp"
