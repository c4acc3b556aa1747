// The layer's one pixel grid: 32-bit pixels 0x00RRGGBB, rows top to bottom. Windows draw
// into it, backends show it, tests compare it.
#pragma once

#include <cstdint>
#include <vector>

#include "tavrin/geometry.h"

namespace tavrin::platform {

struct Framebuffer {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  Rect dirty;  // drawn since the backend was last shown this framebuffer

  Framebuffer() = default;
  Framebuffer(int w, int h, uint32_t fill = 0) { resize(w, h, fill); }
  void resize(int w, int h, uint32_t fill = 0) {
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(size_t(width) * size_t(height), fill);
  }
  Rect bounds() const { return {0, 0, width, height}; }
  uint32_t* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const uint32_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
  // Outside the grid: kNoPixel, a value no pixel has, so that a check fails instead of
  // reading past the pixels.
  static constexpr uint32_t kNoPixel = 0xFFFFFFFF;
  uint32_t at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? row(y)[x] : kNoPixel;
  }
  void markDirty(const Rect& r) { dirty = dirty.unite(r.intersect(bounds())); }
};

// COLORREF (0x00BBGGRR) to and from framebuffer pixels (0x00RRGGBB).
inline uint32_t toPixel(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF toColorref(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace tavrin::platform
