// GDI drawing: current position, lines with thin, wide, dotted and null pens,
// rectangles, FillRect, FrameRect and single pixels.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "handles.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

// Fills r ∩ clip and grows `painted` by what was filled.
void fillSpan(Framebuffer& fb, const Rect& clip, Rect r, uint32_t pixel, Rect& painted) {
  r = r.intersect(clip);
  if (r.empty()) return;
  fillClipped(fb, r, pixel);
  painted = painted.unite(r);
}

// outer minus hole (hole inside outer, or empty), filled within clip.
void fillFrame(Framebuffer& fb, const Rect& clip, const Rect& outer, const Rect& hole,
               uint32_t pixel, Rect& painted) {
  if (outer.empty()) return;
  if (hole.empty()) {
    fillSpan(fb, clip, outer, pixel, painted);
    return;
  }
  fillSpan(fb, clip, {outer.left, outer.top, outer.right, hole.top}, pixel, painted);
  fillSpan(fb, clip, {outer.left, hole.bottom, outer.right, outer.bottom}, pixel, painted);
  fillSpan(fb, clip, {outer.left, hole.top, hole.left, hole.bottom}, pixel, painted);
  fillSpan(fb, clip, {hole.right, hole.top, outer.right, hole.bottom}, pixel, painted);
}

// A line from `from` to `to` in framebuffer pixels, as the midpoint (Bresenham) rule
// walks it: n = max(|dx|, |dy|) points, the end point not among them. Point i lies at
// major + s·i on the major axis and at minor + s'·round(i·dMinor / dMajor) on the other,
// halves rounded forward, so every query of a point gives the same pixel.
struct Line {
  bool xMajor;
  int64_t major0, minor0;  // start on each axis
  int64_t dMajor, dMinor;  // lengths, ≥ 0
  int sMajor, sMinor;      // steps, ±1

  Line(Point from, Point to) {
    int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    xMajor = std::llabs(dx) >= std::llabs(dy);
    major0 = xMajor ? from.x : from.y;
    minor0 = xMajor ? from.y : from.x;
    int64_t dm = xMajor ? dx : dy, dn = xMajor ? dy : dx;
    dMajor = std::llabs(dm);
    dMinor = std::llabs(dn);
    sMajor = dm < 0 ? -1 : 1;
    sMinor = dn < 0 ? -1 : 1;
  }
  int64_t count() const { return dMajor; }
  int64_t majorAt(int64_t i) const { return major0 + sMajor * i; }
  // The minor coordinates of the points [first, last): minor0 + sMinor · ⌊(2·i·dMinor +
  // dMajor) / (2·dMajor)⌋, stepped from the first (a division for each point cost more
  // than the rest of drawing a segment).
  void minorsOf(int64_t first, int64_t last, int64_t* out) const {
    if (last <= first) return;
    const int64_t den = 2 * dMajor, step = 2 * dMinor;  // step ≤ den: one carry at most
    int64_t num = 2 * first * dMinor + dMajor;
    int64_t q = num / den, r = num % den;
    for (int64_t i = first; i < last; ++i) {
      *out++ = minor0 + sMinor * q;
      r += step;
      if (r >= den) r -= den, ++q;
    }
  }
  // The points whose major coordinate lies in [lo, hi), as [first, last) of i.
  void pointsWithMajorIn(int64_t lo, int64_t hi, int64_t& first, int64_t& last) const {
    if (sMajor > 0) {
      first = lo - major0;
      last = hi - major0;
    } else {
      first = major0 - hi + 1;
      last = major0 - lo + 1;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, count());
  }
};

// Draws one segment in framebuffer pixels with `pen` and returns what it painted.
// A pen of width w stamps a w × w square at every point of the line, its top-left
// w / 2 pixels above and left of the point (so odd widths are centred exactly).
Rect drawSegment(Framebuffer& fb, const Rect& clip, Point from, Point to, const Pen& pen,
                 uint32_t pixel) {
  Line line(from, to);
  if (pen.style == PS_NULL || line.count() == 0 || clip.empty()) return {};
  int64_t majorLo = line.xMajor ? clip.left : clip.top;
  int64_t majorHi = line.xMajor ? clip.right : clip.bottom;
  int64_t minorLo = line.xMajor ? clip.top : clip.left;
  int64_t minorHi = line.xMajor ? clip.bottom : clip.right;
  // What was painted, on each axis; drawn a span at a time, straight into the rows (a
  // rectangle fill and a union for each span of a pixel or two cost more than the pixels).
  int64_t paintedMajorLo = majorHi, paintedMajorHi = majorLo;
  int64_t paintedMinorLo = minorHi, paintedMinorHi = minorLo;
  const size_t stride = fb.stride();
  auto span = [&](int64_t major, int64_t lo, int64_t hi) {
    lo = std::max(lo, minorLo);
    hi = std::min(hi, minorHi);
    if (lo >= hi) return;
    if (line.xMajor) {
      uint32_t* p = fb.row(int(lo)) + major;
      for (int64_t m = lo; m < hi; ++m, p += stride) *p = pixel;
    } else {
      std::fill(fb.row(int(major)) + lo, fb.row(int(major)) + hi, pixel);
    }
    paintedMajorLo = std::min(paintedMajorLo, major);
    paintedMajorHi = std::max(paintedMajorHi, major + 1);
    paintedMinorLo = std::min(paintedMinorLo, lo);
    paintedMinorHi = std::max(paintedMinorHi, hi);
  };
  auto paintedRect = [&]() -> Rect {
    if (paintedMajorLo >= paintedMajorHi) return {};
    return line.xMajor ? Rect{int(paintedMajorLo), int(paintedMinorLo), int(paintedMajorHi),
                              int(paintedMinorHi)}
                       : Rect{int(paintedMinorLo), int(paintedMajorLo), int(paintedMinorHi),
                              int(paintedMajorHi)};
  };

  // The minor coordinates of a range of points, kept on the stack for the short segments
  // a chart draws (a heap block for each segment cost as much as drawing it).
  std::array<int64_t, 256> nearMinors;
  std::vector<int64_t> farMinors;
  auto minorsOf = [&](int64_t first, int64_t last) -> const int64_t* {
    size_t n = size_t(std::max<int64_t>(0, last - first));
    int64_t* out = nearMinors.data();
    if (n > nearMinors.size()) {
      farMinors.resize(n);
      out = farMinors.data();
    }
    line.minorsOf(first, last, out);
    return out;
  };

  if (pen.width <= 1) {
    // Dotted pens alternate on and off from the start of each segment.
    int64_t first, last;
    line.pointsWithMajorIn(majorLo, majorHi, first, last);
    const int64_t* minors = minorsOf(first, last);
    for (int64_t i = first; i < last; ++i) {
      if (pen.style == PS_DOT && (i & 1)) continue;
      int64_t minor = minors[size_t(i - first)];
      span(line.majorAt(i), minor, minor + 1);
    }
    return paintedRect();
  }

  // Wide pens (dotted ones draw solid, as on the platform): along the major axis each
  // coordinate c is covered by the squares of a run of consecutive points, whose minor
  // positions move by at most one per point, so their union there is one span.
  int64_t w = pen.width, a = w / 2;
  int64_t lineLo = std::min(line.majorAt(0), line.majorAt(line.count() - 1)) - a;
  int64_t lineHi = std::max(line.majorAt(0), line.majorAt(line.count() - 1)) - a + w;
  const int64_t cLo = std::max(lineLo, majorLo), cHi = std::min(lineHi, majorHi);
  if (cLo >= cHi) return {};
  int64_t allFirst, allLast;  // every point some column of the clip needs
  line.pointsWithMajorIn(cLo + a - w + 1, cHi + a, allFirst, allLast);
  const int64_t* minors = minorsOf(allFirst, allLast);
  for (int64_t c = cLo; c < cHi; ++c) {
    int64_t first, last;
    line.pointsWithMajorIn(c + a - w + 1, c + a + 1, first, last);
    if (first >= last) continue;
    int64_t m1 = minors[size_t(first - allFirst)], m2 = minors[size_t(last - 1 - allFirst)];
    span(c, std::min(m1, m2) - a, std::max(m1, m2) - a + w);
  }
  return paintedRect();
}

const Pen* penOf(const Dc& d) { return lookup<Pen>(d.pen); }

}  // namespace

}  // namespace tavrin::platform

using namespace tavrin::platform;

DWORD MoveTo(HDC dc, int16_t x, int16_t y) {
  Dc* d = dcFrom(dc);
  if (!d) return 0;
  DWORD previous = DWORD(MAKELONG(d->position.x, d->position.y));
  d->position = {x, y};
  return previous;
}

DWORD GetCurrentPosition(HDC dc) {
  Dc* d = dcFrom(dc);
  return d ? DWORD(MAKELONG(d->position.x, d->position.y)) : 0;
}

BOOL LineTo(HDC dc, int16_t x, int16_t y) {
  Dc* d = dcFrom(dc);
  if (!d) return FALSE;
  Point from{d->position.x + d->origin.x, d->position.y + d->origin.y};
  Point to{x + d->origin.x, y + d->origin.y};
  d->position = {x, y};
  const Pen* pen = penOf(*d);
  if (!pen || !d->target) return TRUE;
  Rect painted =
      drawSegment(*d->target, deviceClip(*d), from, to, *pen, resolveColor(*d, pen->color));
  d->target->markDirty(painted);
  return TRUE;
}

BOOL Rectangle(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Dc* d = dcFrom(dc);
  if (!d || right < left || bottom < top) return FALSE;
  if (!d->target) return TRUE;
  Framebuffer& fb = *d->target;
  Rect clip = deviceClip(*d);
  Rect r = Rect{left, top, right, bottom}.offset(d->origin.x, d->origin.y);
  const Pen* pen = penOf(*d);
  const Brush* brush = lookup<Brush>(d->brush);
  Rect painted;
  if (!pen || pen->style == PS_NULL) {
    // Without an outline the interior reaches one pixel less far right and down.
    if (brush && !brush->hollow)
      fillSpan(fb, clip, {r.left, r.top, r.right - 1, r.bottom - 1}, resolveColor(*d, brush->color),
               painted);
  } else {
    // The outline is the pen stamped along the border pixels (left..right−1, top..bottom−1),
    // as LineTo stamps it; the brush fills what the outline encloses. Dotted pens draw solid.
    int w = pen->width, a = w / 2;
    Rect outer{r.left - a, r.top - a, r.right - 1 - a + w, r.bottom - 1 - a + w};
    Rect hole{r.left - a + w, r.top - a + w, r.right - 1 - a, r.bottom - 1 - a};
    if (r.empty()) outer = hole = Rect{};
    if (hole.empty()) hole = Rect{};
    if (brush && !brush->hollow) fillSpan(fb, clip, hole, resolveColor(*d, brush->color), painted);
    fillFrame(fb, clip, outer, hole, resolveColor(*d, pen->color), painted);
  }
  fb.markDirty(painted);
  return TRUE;
}

int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = dcFrom(dc);
  const Brush* b = lookup<Brush>(brush);
  if (!d || !b || !rect || rect->right < rect->left || rect->bottom < rect->top) return 0;
  if (b->hollow || !d->target) return 1;
  Rect painted;
  fillSpan(*d->target, deviceClip(*d), Rect::from(*rect).offset(d->origin.x, d->origin.y),
           resolveColor(*d, b->color), painted);
  d->target->markDirty(painted);
  return 1;
}

int16_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = dcFrom(dc);
  const Brush* b = lookup<Brush>(brush);
  if (!d || !b || !rect || rect->right < rect->left || rect->bottom < rect->top) return 0;
  if (b->hollow || !d->target) return 1;
  Rect outer = Rect::from(*rect).offset(d->origin.x, d->origin.y);
  Rect hole{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  if (hole.empty()) hole = Rect{};
  Rect painted;
  fillFrame(*d->target, deviceClip(*d), outer, hole, resolveColor(*d, b->color), painted);
  d->target->markDirty(painted);
  return 1;
}

COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color) {
  Dc* d = dcFrom(dc);
  if (!d) return kInvalidColor;
  Point p{x + d->origin.x, y + d->origin.y};
  if (!deviceClip(*d).contains(p)) return kInvalidColor;
  uint32_t pixel = resolveColor(*d, color);
  d->target->row(p.y)[p.x] = pixel;
  d->target->markDirty({p.x, p.y, p.x + 1, p.y + 1});
  return toColorref(pixel);
}

COLORREF GetPixel(HDC dc, int16_t x, int16_t y) {
  Dc* d = dcFrom(dc);
  if (!d) return kInvalidColor;
  Point p{x + d->origin.x, y + d->origin.y};
  if (!deviceClip(*d).contains(p)) return kInvalidColor;
  return toColorref(d->target->at(p.x, p.y));
}
