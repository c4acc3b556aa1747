// Device-independent bitmaps: SetDIBitsToDevice and StretchDIBits for bottom-up BI_RGB
// DIBs of 1, 4, 8 and 24 bits and BI_RLE8 / BI_RLE4 DIBs with their colour table, SRCCOPY,
// nearest-neighbour stretching.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "gdi/rle.h"
#include "kernel/kernel.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

// No header version is longer; a larger biSize is a broken header, not a new format.
constexpr DWORD kMaxInfoHeaderBytes = 4096;
constexpr LONG kMaxDimension = 32767;

// A validated DIB: its geometry, its colours as framebuffer pixels, and its rows.
struct Dib {
  const BITMAPINFO* info = nullptr;
  size_t headerBytes = 0;  // info header and the colour table read from it
  int width = 0;
  int height = 0;
  int bitCount = 0;
  size_t stride = 0;  // bytes per row, padded to 4
  DWORD compression = BI_RGB;
  size_t encodedBytes = 0;          // BI_RLE8 / BI_RLE4: the runs' length, biSizeImage
  std::array<uint32_t, 256> lut{};  // colour-table entries; indices past the table are black
};

// Reads and checks the header and colour table. Reads stay inside `info`'s block when it
// lies in one of the program's global or local blocks.
bool readHeader(const BITMAPINFO* info, UINT colorUse, Dib& dib) {
  if (!info || colorUse != DIB_RGB_COLORS) return false;
  std::optional<size_t> room = bytesToBlockEnd(info);
  if (room && *room < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);  // the header may lie at any alignment
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kMaxInfoHeaderBytes) return false;
  if (h.biPlanes != 1) return false;
  // Runs are 8- or 4-bit only, and their length is known only from biSizeImage.
  const bool rle = (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                   (h.biCompression == BI_RLE4 && h.biBitCount == 4);
  if (h.biCompression != BI_RGB && !(rle && h.biSizeImage > 0)) return false;
  if (h.biWidth < 1 || h.biWidth > kMaxDimension) return false;
  // Top-down DIBs (negative heights) are not supported.
  if (h.biHeight < 1 || h.biHeight > kMaxDimension) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    return false;

  // A 24-bit DIB's optional colour table only advises palette devices: it is not read,
  // but like any table it must lie where the header says, since the rows follow it.
  size_t colors = 0, described = h.biClrUsed;
  if (h.biBitCount <= 8) {
    size_t full = size_t(1) << h.biBitCount;
    colors = described = h.biClrUsed ? size_t(h.biClrUsed) : full;
    if (colors > full) return false;
  }
  if (room && *room < size_t(h.biSize) + described * sizeof(RGBQUAD)) return false;

  dib.width = int(h.biWidth);
  dib.height = int(h.biHeight);
  dib.bitCount = h.biBitCount;
  dib.stride = (size_t(dib.width) * size_t(dib.bitCount) + 31) / 32 * 4;
  dib.compression = h.biCompression;
  dib.encodedBytes = rle ? size_t(h.biSizeImage) : 0;
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  for (size_t i = 0; i < colors; ++i) {
    const BYTE* q = table + i * sizeof(RGBQUAD);  // blue, green, red, reserved
    dib.lut[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
  }
  dib.info = info;
  dib.headerBytes = size_t(h.biSize) + colors * sizeof(RGBQUAD);
  return true;
}

// Whether `rows` rows of the DIB (all of its runs, when encoded) can be read from `bits`.
bool bitsHold(const void* bits, const Dib& dib, int rows) {
  if (!bits) return false;
  std::optional<size_t> room = bytesToBlockEnd(bits);
  return !room || *room >= (dib.encodedBytes ? dib.encodedBytes : dib.stride * size_t(rows));
}

// Plain rows of the DIB from row `first`: `bits` itself when they are stored plain (it
// starts with that row), else the `count` rows from `first` decoded from its runs into
// `decoded`.
const uint8_t* plainRows(const Dib& dib, const void* bits, int first, int count, RleRows& decoded) {
  if (dib.compression == BI_RGB) return static_cast<const uint8_t*>(bits);
  std::vector<bool> keep(size_t(dib.height), false);
  for (int r = std::max(first, 0); r < std::min(first + count, dib.height); ++r)
    keep[size_t(r)] = true;
  decoded = decodeRle(static_cast<const uint8_t*>(bits), dib.encodedBytes, dib.bitCount, dib.width,
                      dib.height, dib.stride, keep);
  return decoded.pixels.data();
}

// The bottom-up rows [first, first + count) that a copy of source rows [sy, sy + h) to
// device rows from y shows inside the DC's clip, limited to `rows` (what the bits hold).
std::pair<int, int> visibleRows(const Dc& d, int y, int sy, int h, std::pair<int, int> rows) {
  Rect clip = deviceClip(d);
  // Device row dy shows row sy + h − 1 − (dy − y).
  int top = sy + h - (clip.bottom - y), bottom = sy + h - (clip.top - y);
  int first = std::max({rows.first, sy, top}),
      last = std::min({rows.first + rows.second, sy + h, bottom});
  return {first, std::max(0, last - first)};
}

template <int Bits>
inline uint32_t fetch(const uint8_t* row, int x, const uint32_t* lut) {
  if constexpr (Bits == 1) {
    return lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
  } else if constexpr (Bits == 4) {
    return lut[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
  } else if constexpr (Bits == 8) {
    return lut[row[x]];
  } else {
    const uint8_t* p = row + 3 * x;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
}

template <int Bits>
void copyRow(const uint8_t* row, int sx, uint32_t* out, int n, const uint32_t* lut) {
  if constexpr (Bits == 8) {
    // The path the background picture takes on every paint.
    const uint8_t* in = row + sx;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      out[i] = lut[in[i]];
      out[i + 1] = lut[in[i + 1]];
      out[i + 2] = lut[in[i + 2]];
      out[i + 3] = lut[in[i + 3]];
    }
    for (; i < n; ++i) out[i] = lut[in[i]];
  } else {
    for (int i = 0; i < n; ++i) out[i] = fetch<Bits>(row, sx + i, lut);
  }
}

template <int Bits>
void mapRow(const uint8_t* row, const int* columns, uint32_t* out, int n, const uint32_t* lut) {
  for (int i = 0; i < n; ++i) out[i] = fetch<Bits>(row, columns[i], lut);
}

template <typename F>
void byDepth(int bitCount, F&& f) {
  switch (bitCount) {
    case 1: f(std::integral_constant<int, 1>{}); break;
    case 4: f(std::integral_constant<int, 4>{}); break;
    case 8: f(std::integral_constant<int, 8>{}); break;
    default: f(std::integral_constant<int, 24>{}); break;
  }
}

// A whole DIB converted to framebuffer pixels, kept for the next paint of the same bytes:
// the background picture is painted on every repaint, and a copy of its converted rows
// costs a fraction of converting them again. It is used only while the header, colour
// table and rows are byte for byte those it was made from, so any change to the bits,
// the colours or the block they lie in is seen. It is made on the second paint from the
// same place, so that a DIB painted once costs no memory.
struct ConvertedDib {
  const void* info = nullptr;  // where the last whole DIB was painted from
  const void* bits = nullptr;
  size_t headerBytes = 0;
  std::vector<uint8_t> source;  // header, colour table and rows the pixels were made from
  // Top-down rows, `width` pixels each, as a framebuffer holds them: a paint of whole rows
  // into a framebuffer as wide is then one copy, which costs less than a copy per row.
  std::vector<uint32_t> pixels;
};

ConvertedDib& converted() {
  static ConvertedDib c;
  return c;
}

// The DIB's rows as framebuffer pixels, or null when they are not kept (yet).
const uint32_t* convertedRows(const Dib& dib, const uint8_t* bits) {
  ConvertedDib& c = converted();
  const BITMAPINFO* info = dib.info;
  const size_t rowBytes = dib.stride * size_t(dib.height);
  const size_t pixelCount = size_t(dib.width) * size_t(dib.height);
  if (c.headerBytes == dib.headerBytes && c.source.size() == dib.headerBytes + rowBytes &&
      c.pixels.size() == pixelCount && std::memcmp(c.source.data(), info, dib.headerBytes) == 0 &&
      std::memcmp(c.source.data() + dib.headerBytes, bits, rowBytes) == 0) {
    c.info = info;
    c.bits = bits;
    return c.pixels.data();
  }
  const bool again = c.info == info && c.bits == bits;
  c.info = info;
  c.bits = bits;
  c.headerBytes = dib.headerBytes;
  if (!again) {
    c.source = {};
    c.pixels = {};
    return nullptr;
  }
  const auto* header = reinterpret_cast<const uint8_t*>(info);
  c.source.assign(header, header + dib.headerBytes);
  c.source.insert(c.source.end(), bits, bits + rowBytes);
  c.pixels.resize(pixelCount);
  byDepth(dib.bitCount, [&](auto bitsPerPixel) {
    for (int r = 0; r < dib.height; ++r)
      copyRow<decltype(bitsPerPixel)::value>(
          bits + size_t(r) * dib.stride, 0,
          c.pixels.data() + size_t(dib.height - 1 - r) * size_t(dib.width), dib.width,
          dib.lut.data());
  });
  return c.pixels.data();
}

// Copies, one DIB pixel per device pixel, the source columns [sx, sx + w) and bottom-up
// rows [sy, sy + h) to device (x, y) top-left. Only rows in [first, first + count) are
// in `bits`, which starts with row `first`; the rest of the rectangle is left alone.
void blit(Dc& d, const Dib& dib, const uint8_t* bits, int first, int count, int x, int y, int sx,
          int sy, int w, int h) {
  // The part of the source that exists, then where it lands, then the clip.
  int c0 = std::max(sx, 0), c1 = std::min(sx + w, dib.width);
  int r0 = std::max({sy, first, 0}), r1 = std::min({sy + h, first + count, dib.height});
  if (c0 >= c1 || r0 >= r1) return;
  // Bottom-up row r lands on device row y + (sy + h − 1 − r).
  Rect dest{x + (c0 - sx), y + (sy + h - r1), x + (c1 - sx), y + (sy + h - r0)};
  dest = dest.intersect(deviceClip(d));
  if (dest.empty()) return;
  Framebuffer& fb = *d.target;
  int srcX = sx + (dest.left - x);
  int n = dest.width();
  if (first == 0 && count == dib.height) {
    if (const uint32_t* rows = convertedRows(dib, bits)) {
      // Device row dy shows top-down row height − 1 − r, the rows in order.
      const uint32_t* from =
          rows + size_t(dib.height - 1 - (sy + h - 1 - (dest.top - y))) * size_t(dib.width) +
          size_t(srcX);
      if (n == dib.width && fb.stride() == size_t(n)) {
        std::memcpy(fb.row(dest.top), from, size_t(n) * size_t(dest.height()) * sizeof(uint32_t));
      } else {
        for (int dy = dest.top; dy < dest.bottom; ++dy, from += dib.width)
          std::memcpy(fb.row(dy) + dest.left, from, size_t(n) * sizeof(uint32_t));
      }
      fb.markDirty(dest);
      return;
    }
  }
  byDepth(dib.bitCount, [&](auto bitsPerPixel) {
    for (int dy = dest.top; dy < dest.bottom; ++dy) {
      int r = sy + h - 1 - (dy - y);
      const uint8_t* row = bits + size_t(r - first) * dib.stride;
      copyRow<decltype(bitsPerPixel)::value>(row, srcX, fb.row(dy) + dest.left, n, dib.lut.data());
    }
  });
  fb.markDirty(dest);
}

// Nearest source pixel of a destination pixel: the one under its centre.
int nearest(int i, int srcExtent, int destExtent) {
  return int((2 * int64_t(i) + 1) * srcExtent / (2 * int64_t(destExtent)));
}

// With `slot` (decoded runs), row r is row slot[r] of `bits`, and rows without a slot are
// not drawn; without it `bits` is all the rows.
void stretch(Dc& d, const Dib& dib, const uint8_t* bits, const int32_t* slot, int x, int y, int dw,
             int dh, int sx, int sy, int sw, int sh) {
  Rect dest = Rect{x, y, x + dw, y + dh}.intersect(deviceClip(d));
  if (dest.empty()) return;
  // Source columns of the destination columns; those falling outside the DIB are not
  // drawn, and since the mapping is monotonic they sit at the ends.
  std::vector<int> columns;
  columns.reserve(size_t(dest.width()));
  int left = dest.left;
  for (int dx = dest.left; dx < dest.right; ++dx) {
    int c = sx + nearest(dx - x, sw, dw);
    if (c < 0 || c >= dib.width) {
      if (columns.empty()) left = dx + 1;
      continue;
    }
    columns.push_back(c);
  }
  // Trailing out-of-range columns were skipped; the kept ones are contiguous from `left`.
  if (columns.empty()) return;
  int n = int(columns.size());
  Rect painted;
  byDepth(dib.bitCount, [&](auto bitsPerPixel) {
    for (int dy = dest.top; dy < dest.bottom; ++dy) {
      // Destination row 0 shows the top row of the source rectangle.
      int r = sy + sh - 1 - nearest(dy - y, sh, dh);
      if (r < 0 || r >= dib.height || (slot && slot[r] < 0)) continue;
      const uint8_t* row = bits + size_t(slot ? slot[r] : r) * dib.stride;
      mapRow<decltype(bitsPerPixel)::value>(row, columns.data(), d.target->row(dy) + left, n,
                                            dib.lut.data());
      painted = painted.unite({left, dy, left + n, dy + 1});
    }
  });
  d.target->markDirty(painted);
}

}  // namespace

void forgetConvertedDib() { converted() = ConvertedDib{}; }

}  // namespace tavrin::platform

using namespace tavrin::platform;

int16_t SetDIBitsToDevice(HDC dc, int16_t xDest, int16_t yDest, int16_t width, int16_t height,
                          int16_t xSrc, int16_t ySrc, UINT startScan, UINT numScans,
                          const void* bits, const BITMAPINFO* info, UINT colorUse) {
  Dc* d = dcFrom(dc);
  Dib dib;
  if (!d || width <= 0 || height <= 0 || !readHeader(info, colorUse, dib)) return 0;
  // The scan lines `bits` holds: numScans of them from startScan, as far as the DIB goes.
  int first = startScan;
  int count = std::min(int(numScans), dib.height - first);
  if (count <= 0) return 0;
  if (!bitsHold(bits, dib, count)) return 0;
  if (d->target) {
    // Runs always describe the whole picture from its bottom row; what shows of it is decoded.
    const int y = yDest + d->origin.y;
    auto [from, rowCount] = dib.compression == BI_RGB
                                ? std::pair<int, int>{first, count}
                                : visibleRows(*d, y, ySrc, height, {first, count});
    RleRows decoded;
    const uint8_t* rows = plainRows(dib, bits, from, rowCount, decoded);
    blit(*d, dib, rows, from, rowCount, xDest + d->origin.x, y, xSrc, ySrc, width, height);
  }
  return int16_t(count);
}

int16_t StretchDIBits(HDC dc, int16_t xDest, int16_t yDest, int16_t destWidth, int16_t destHeight,
                      int16_t xSrc, int16_t ySrc, int16_t srcWidth, int16_t srcHeight,
                      const void* bits, const BITMAPINFO* info, UINT colorUse, DWORD rop) {
  Dc* d = dcFrom(dc);
  Dib dib;
  // Mirroring (negative extents) is not supported; every stretch mode samples the nearest
  // pixel, which is what COLORONCOLOR asks and what colour pictures want.
  if (!d || rop != DWORD(SRCCOPY) || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
      srcHeight <= 0 || !readHeader(info, colorUse, dib))
    return 0;
  if (!bitsHold(bits, dib, dib.height)) return 0;
  int copied = std::min(ySrc + srcHeight, dib.height) - std::max(int(ySrc), 0);
  if (copied <= 0) return 0;
  int x = xDest + d->origin.x, y = yDest + d->origin.y;
  const auto* rows = static_cast<const uint8_t*>(bits);
  if (d->target) {
    if (destWidth == srcWidth && destHeight == srcHeight) {
      // Of runs, only the rows that show are decoded.
      int first = 0, count = dib.height;
      if (dib.compression != BI_RGB)
        std::tie(first, count) = visibleRows(*d, y, ySrc, srcHeight, {0, dib.height});
      RleRows decoded;
      blit(*d, dib, plainRows(dib, bits, first, count, decoded), first, count, x, y, xSrc, ySrc,
           srcWidth, srcHeight);
    } else if (dib.compression == BI_RGB) {
      stretch(*d, dib, rows, nullptr, x, y, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight);
    } else {
      // Of runs, only the rows the destination's visible rows sample are decoded (as stretch
      // samples them), however many the source rectangle spans.
      std::vector<bool> keep(size_t(dib.height), false);
      Rect dest = Rect{x, y, x + destWidth, y + destHeight}.intersect(deviceClip(*d));
      for (int dy = dest.top; dy < dest.bottom; ++dy) {
        int r = ySrc + srcHeight - 1 - nearest(dy - y, srcHeight, destHeight);
        if (r >= 0 && r < dib.height) keep[size_t(r)] = true;
      }
      RleRows decoded =
          decodeRle(rows, dib.encodedBytes, dib.bitCount, dib.width, dib.height, dib.stride, keep);
      stretch(*d, dib, decoded.pixels.data(), decoded.slot.data(), x, y, destWidth, destHeight,
              xSrc, ySrc, srcWidth, srcHeight);
    }
  }
  return int16_t(copied);
}
