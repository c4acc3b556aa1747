// RECT and POINT in the tests: comparison and printing for gtest's messages, the layer's
// own RECT calls in a form that returns values, and the box of a picture's ink.
#pragma once

#include <cstdint>
#include <ostream>

#include "tavrin/testing.h"
#include "tavrin/windows.h"

// The platform's structs have no comparison of their own; gtest finds these by
// argument-dependent lookup.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, const POINT& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace tavrin::testing {

inline RECT inflated(RECT r, int16_t dx, int16_t dy) {
  InflateRect(&r, dx, dy);
  return r;
}

// UnionRect's rectangle: an empty one adds nothing.
inline RECT united(const RECT& a, const RECT& b) {
  RECT u;
  UnionRect(&u, &a, &b);
  return u;
}

// Whether `outer` holds all of `inner`.
inline bool holds(const RECT& outer, const RECT& inner) { return united(outer, inner) == outer; }

inline RECT whole(const Image& image) {
  return {0, 0, int16_t(image.width), int16_t(image.height)};
}

// The bounding box of the pixels inside `within` that differ from `background`; empty
// ({0, 0, 0, 0}) if there are none.
inline RECT inkBox(const Image& image, const RECT& within, uint32_t background) {
  RECT ink{within.right, within.bottom, within.left, within.top};
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x)
      if (image.at(x, y) != background) {
        if (x < ink.left) ink.left = int16_t(x);
        if (y < ink.top) ink.top = int16_t(y);
        if (x + 1 > ink.right) ink.right = int16_t(x + 1);
        if (y + 1 > ink.bottom) ink.bottom = int16_t(y + 1);
      }
  if (IsRectEmpty(&ink)) SetRectEmpty(&ink);
  return ink;
}

}  // namespace tavrin::testing
