// The layer's one pixel grid: 32-bit pixels 0x00RRGGBB, rows top to bottom. Windows draw
// into it, backends show it, tests compare it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tavrin/geometry.h"

namespace tavrin::platform {

// Its pixels are its own, or lent by a backend that shows a surface from pixels it holds
// (see Backend::surfacePixels): then it draws straight into them, with the backend's row
// length. A copy always owns its pixels.
struct Framebuffer {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // its own pixels, rows of `width`; empty while lent
  Rect dirty;                    // drawn since the backend was last shown this framebuffer

  Framebuffer() = default;
  Framebuffer(int w, int h, uint32_t fill = 0) { resize(w, h, fill); }
  Framebuffer(const Framebuffer& o) : width(o.width), height(o.height), dirty(o.dirty) {
    copyRowsOf(o);
  }
  Framebuffer& operator=(const Framebuffer& o) {
    if (this == &o) return *this;
    lent_ = nullptr;
    width = o.width;
    height = o.height;
    dirty = o.dirty;
    copyRowsOf(o);
    return *this;
  }
  Framebuffer(Framebuffer&& o) noexcept
      : width(o.width),
        height(o.height),
        pixels(std::move(o.pixels)),
        dirty(o.dirty),
        lent_(std::exchange(o.lent_, nullptr)),
        stride_(o.stride_) {}
  Framebuffer& operator=(Framebuffer&& o) noexcept {
    width = o.width;
    height = o.height;
    pixels = std::move(o.pixels);
    dirty = o.dirty;
    lent_ = std::exchange(o.lent_, nullptr);
    stride_ = o.stride_;
    return *this;
  }

  // Pixels of its own again, all `fill`.
  void resize(int w, int h, uint32_t fill = 0) {
    lent_ = nullptr;
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(size_t(width) * size_t(height), fill);
  }
  // Draws into `rows` (w x h pixels, `stride` a row, which outlive their use here) from now
  // on, all `fill`; its own pixels are let go.
  void lend(uint32_t* rows, int stride, int w, int h, uint32_t fill) {
    std::vector<uint32_t>().swap(pixels);
    lent_ = rows;
    stride_ = size_t(stride);
    width = w;
    height = h;
    for (int y = 0; y < height; ++y) std::fill(row(y), row(y) + width, fill);
  }
  bool lent() const { return lent_ != nullptr; }
  // Pixels from one row to the next.
  size_t stride() const { return lent_ ? stride_ : size_t(width); }

  Rect bounds() const { return {0, 0, width, height}; }
  uint32_t* row(int y) {
    return lent_ ? lent_ + size_t(y) * stride_ : pixels.data() + size_t(y) * size_t(width);
  }
  const uint32_t* row(int y) const {
    return lent_ ? lent_ + size_t(y) * stride_ : pixels.data() + size_t(y) * size_t(width);
  }
  // Outside the grid: kNoPixel, a value no pixel has, so that a check fails instead of
  // reading past the pixels.
  static constexpr uint32_t kNoPixel = 0xFFFFFFFF;
  uint32_t at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? row(y)[x] : kNoPixel;
  }
  void markDirty(const Rect& r) { dirty = dirty.unite(r.intersect(bounds())); }

 private:
  void copyRowsOf(const Framebuffer& o) {
    if (!o.lent_) {
      pixels = o.pixels;
      return;
    }
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) std::copy(o.row(y), o.row(y) + width, row(y));
  }

  uint32_t* lent_ = nullptr;
  size_t stride_ = 0;
};

// COLORREF (0x00BBGGRR) to and from framebuffer pixels (0x00RRGGBB).
inline uint32_t toPixel(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF toColorref(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace tavrin::platform
