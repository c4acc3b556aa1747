// Rectangles and points inside the layer: plain ints, half-open (right and bottom excluded).
#pragma once

#include <algorithm>

#include "tavrin/windows.h"

namespace tavrin::platform {

// Plain value types with the rectangle arithmetic for clipping and for growing areas: operations
// return a new Rect and leave their operands alone, and intersect and unite give the all-zero Rect
// for an empty result.
struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // Inverted edges count as empty too, though width() or height() is then negative.
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // Touching edges do not overlap: {0,0,10,10} with {10,0,20,10} gives left 10 and right 10, hence
  // Rect{}.
  Rect intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.empty() ? Rect{} : r;
  }
  // Bounding box; an empty rectangle adds nothing.
  Rect unite(const Rect& o) const {
    // Without these checks, an empty rectangle's coordinates would stretch the box.
    if (empty()) return o.empty() ? Rect{} : o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;

  static Rect from(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
  // Narrows to 16 bits: edges keep their value only within -32768 to 32767.
  RECT toRECT() const { return {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)}; }
};

}  // namespace tavrin::platform
