// make_bkgnd: writes Tavrin's BKGND.BMP, and on request PNG previews of it: as generated,
// and as the program paints it (read back through DibImage into an offscreen DC).
//   make_bkgnd --out BKGND.BMP [--png preview.png] [--painted painted.png]
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bkgnd.h"
#include "picture/dib_image.h"
#include "tavrin/testing.h"

namespace {

using tavrin::bkgnd::IndexedImage;

// Generates the picture once, writes it as an 8-bit bitmap and then makes the PNGs asked for. The
// plain preview comes from the indexed picture in memory, while the painted one loads the bitmap
// back from disk, so the bitmap has to be written first. A failure is reported on stderr and ends
// in exit code 1; a bad command line gives 2.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the test so that the file is closed even after a short write; buffered
  // bytes may also fail only at this point.
  return std::fclose(f) == 0 && ok;
}

// Pixels 0x00RRGGBB, rows top to bottom.
bool writePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  png_image image;
  // libpng's simplified API expects the structure zeroed, its opaque pointer included, before the
  // version is set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    rgb.push_back(png_byte(p >> 16));
    rgb.push_back(png_byte(p >> 8));
    rgb.push_back(png_byte(p));
  }
  // The zeros mean no conversion to 8 bits and tightly packed rows, here width × 3 bytes: 1866 for
  // a width of 622.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Reads the written file back the way the program does and paints it at (0, 0) with its
// palette; saves what the DC shows and counts the pixels that differ from the picture.
bool paintThroughDibImage(const std::string& bmpPath, const std::string& pngPath,
                          const IndexedImage& expected) {
  DibImage dib;
  if (!dib.Load(bmpPath.c_str())) {
    std::fprintf(stderr, "make_bkgnd: %s cannot be loaded\n", bmpPath.c_str());
    return false;
  }
  const HPALETTE palette = dib.BuildPalette();
  const HDC dc = tavrin::testing::CreateTestDc(int16_t(expected.width), int16_t(expected.height),
                                               RGB(255, 0, 255));
  const int16_t scans = dib.Paint(dc, nullptr, nullptr, palette);
  // The pixels are copied out while the DC still exists, and the palette is deleted only after the
  // DC it was painted with.
  const tavrin::testing::Image shown = tavrin::testing::TestDcImage(dc);
  tavrin::testing::DeleteTestDc(dc);
  if (palette) DeleteObject(palette);
  dib.Free();

  long differing = 0;
  // A different width counts every pixel as differing, 622 × 321 = 199662, without calling at() on
  // the mismatched image.
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      if (shown.width != expected.width || shown.at(x, y) != expected.colorAt(x, y)) ++differing;
  // Saved before the verdict, so that a mismatch still leaves a picture to look at.
  const bool saved = writePng(pngPath, shown.width, shown.height, shown.pixels);
  if (!saved) std::fprintf(stderr, "make_bkgnd: cannot write %s\n", pngPath.c_str());
  if (scans != expected.height || differing != 0) {
    std::fprintf(stderr, "make_bkgnd: painted %d scan lines, %ld pixels differ\n", scans,
                 differing);
    return false;
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, png, painted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option counts only when a value follows it, so a trailing --png falls through to the last
    // branch.
    if (i + 1 < argc && arg == "--out") {
      out = argv[++i];
    } else if (i + 1 < argc && arg == "--png") {
      png = argv[++i];
    } else if (i + 1 < argc && arg == "--painted") {
      painted = argv[++i];
    } else {
      // Emptying out lets the one check below catch both a missing --out and a bad argument after
      // a good one.
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr,
                 "usage: make_bkgnd --out BKGND.BMP [--png preview.png] [--painted painted.png]\n");
    return 2;
  }

  const IndexedImage picture = tavrin::bkgnd::makeBackground();
  if (!writeFile(out, tavrin::bkgnd::encodeBmp(picture))) {
    std::fprintf(stderr, "make_bkgnd: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!png.empty()) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) pixels.push_back(picture.colorAt(x, y));
    if (!writePng(png, picture.width, picture.height, pixels)) {
      std::fprintf(stderr, "make_bkgnd: cannot write %s\n", png.c_str());
      return 1;
    }
  }
  if (!painted.empty() && !paintThroughDibImage(out, painted, picture)) return 1;
  return 0;
}
