// Text runs: laying out advances (justification, tabs), painting cells and glyphs into a
// framebuffer at any escapement, and DrawText's line breaking.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "text/text.h"

namespace tavrin::platform {

namespace {

// Adds justification to break characters: `extra` over `count` breaks, the remainder
// one pixel each to the first ones; breaks past the count get the even share only.
struct Justifier {
  int share = 0;
  int remainder = 0;  // signed like extra
  int seen = 0;
  Justifier(int extra, int count) {
    if (count > 0) {
      share = extra / count;
      remainder = extra % count;
    }
  }
  int next() {
    int k = seen++;
    if (remainder > 0 && k < remainder) return share + 1;
    if (remainder < 0 && k < -remainder) return share - 1;
    return share;
  }
};

int charAdvance(const FontInstance& font, uint8_t ch, int pen, const TextStyle& style,
                Justifier& j) {
  if (ch == '\t' && style.tabWidth > 0) {
    int stop = (pen >= 0 ? pen / style.tabWidth + 1 : 0) * style.tabWidth;
    return std::max(0, stop - pen);
  }
  int a = font.advance(ch);
  if (ch == ' ' && style.breakCount > 0) a += j.next();
  return a;
}

struct Vec {
  double x = 0;
  double y = 0;
};

// Where the upright offset (dx along the baseline, dy down the cell) lands after turning
// by the escapement: x' = dx·cos + dy·sin, y' = −dx·sin + dy·cos (y grows downward).
Vec turn(double dx, double dy, double c, double s) { return {dx * c + dy * s, -dx * s + dy * c}; }

}  // namespace

Direction directionOf(int escapement) {
  Direction d;
  if (escapement % 900 == 0) {
    d.quarter = escapement / 900;
    static constexpr int kCos[4] = {1, 0, -1, 0};
    static constexpr int kSin[4] = {0, 1, 0, -1};
    d.cos = kCos[d.quarter];
    d.sin = kSin[d.quarter];
  } else {
    double r = escapement * std::numbers::pi / 1800.0;
    d.cos = std::cos(r);
    d.sin = std::sin(r);
  }
  return d;
}

namespace {

// Fills the pixels whose centres lie inside a convex quadrilateral (corners in order).
// With corners on whole pixels and axis-aligned edges this is exactly the half-open box.
Rect fillQuad(Framebuffer& fb, const Rect& clip, const Vec (&p)[4], uint32_t pixel) {
  double minY = p[0].y, maxY = p[0].y;
  for (const Vec& v : p) minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  int y0 = std::max(clip.top, int(std::ceil(minY - 0.5)));
  int y1 = std::min(clip.bottom, int(std::ceil(maxY - 0.5)));
  Rect drawn;
  for (int y = y0; y < y1; ++y) {
    double cy = y + 0.5;
    double lo = 1e18, hi = -1e18;
    for (int i = 0; i < 4; ++i) {
      const Vec& a = p[i];
      const Vec& b = p[(i + 1) % 4];
      if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
        double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
    }
    if (lo > hi) continue;
    int x0 = std::max(clip.left, int(std::ceil(lo - 0.5)));
    int x1 = std::min(clip.right, int(std::ceil(hi - 0.5)));
    if (x0 >= x1) continue;
    std::fill(fb.row(y) + x0, fb.row(y) + x1, pixel);
    drawn = drawn.unite({x0, y, x1, y + 1});
  }
  return drawn;
}

// The upright rectangle [x0, x1) × [y0, y1) of a run's cell, turned about the reference.
Rect fillCellPart(Framebuffer& fb, const Rect& clip, Point ref, const Direction& d, int x0, int y0,
                  int x1, int y1, uint32_t pixel) {
  Vec corners[4] = {turn(x0, y0, d.cos, d.sin), turn(x1, y0, d.cos, d.sin),
                    turn(x1, y1, d.cos, d.sin), turn(x0, y1, d.cos, d.sin)};
  for (Vec& v : corners) v.x += ref.x, v.y += ref.y;
  if (d.quarter < 0) return fillQuad(fb, clip, corners, pixel);
  // A quarter turn keeps the cell a box on whole pixels: fill one row, copy it down.
  Rect box{int(std::min(corners[0].x, corners[2].x)), int(std::min(corners[0].y, corners[2].y)),
           int(std::max(corners[0].x, corners[2].x)), int(std::max(corners[0].y, corners[2].y))};
  box = box.intersect(clip);
  if (box.empty()) return {};
  uint32_t* first = fb.row(box.top) + box.left;
  std::fill(first, first + box.width(), pixel);
  for (int y = box.top + 1; y < box.bottom; ++y)
    std::memcpy(fb.row(y) + box.left, first, size_t(box.width()) * sizeof(uint32_t));
  return box;
}

inline uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 255) return src;
  unsigned inv = 255 - a;
  auto ch = [&](int shift) {
    unsigned d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
    unsigned v = d * inv + s * a + 127;  // at most 65152, where this equals v / 255
    return ((v + 1 + (v >> 8)) >> 8) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

Rect blitGlyph(Framebuffer& fb, const Rect& clip, int x, int y, const Glyph& g, uint32_t pixel,
               bool mono) {
  Rect box = Rect{x, y, x + g.width, y + g.height}.intersect(clip);
  if (box.empty()) return {};
  for (int py = box.top; py < box.bottom; ++py) {
    const uint8_t* src =
        g.coverage.data() + size_t(py - y) * size_t(g.width) + size_t(box.left - x);
    uint32_t* dst = fb.row(py) + box.left;
    const int n = box.width();
    if (mono) {
      // Coverage is all or nothing: a select the compiler makes branch-free.
      for (int i = 0; i < n; ++i) dst[i] = src[i] ? pixel : dst[i];
    } else {
      for (int i = 0; i < n; ++i)
        if (src[i]) dst[i] = blend(dst[i], pixel, src[i]);
    }
  }
  return box;
}

}  // namespace

std::vector<int> layoutRun(const FontInstance& font, std::string_view text,
                           const TextStyle& style) {
  std::vector<int> offsets(text.size() + 1);
  Justifier j(style.breakExtra, style.breakCount);
  int pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    offsets[i] = pen;
    pen += charAdvance(font, uint8_t(text[i]), pen, style, j);
  }
  offsets[text.size()] = pen;
  return offsets;
}

int runWidth(const FontInstance& font, std::string_view text, const TextStyle& style) {
  Justifier j(style.breakExtra, style.breakCount);
  int pen = 0;
  for (char c : text) pen += charAdvance(font, uint8_t(c), pen, style, j);
  return pen;
}

Rect drawRun(Framebuffer& fb, const Rect& clipIn, const FontInstance& font, Point ref,
             std::string_view text, const TextStyle& style) {
  const Rect clip = clipIn.intersect(fb.bounds());
  if (clip.empty() || text.empty()) return {};
  const FontMetrics& m = font.metrics();
  const Direction d = directionOf(font.escapement());
  const std::vector<int> offsets = layoutRun(font, text, style);
  const int width = offsets.back();
  Rect drawn;

  if (style.opaque)
    drawn = fillCellPart(fb, clip, ref, d, std::min(0, width), 0, std::max(0, width), m.height,
                         toPixel(style.background));

  const uint32_t ink = toPixel(style.color);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t ch = uint8_t(text[i]);
    if (ch == '\t' && style.tabWidth > 0) continue;
    const Glyph& g = font.glyph(ch);
    if (g.width == 0 || g.height == 0) continue;
    int px, py;
    if (d.quarter >= 0) {
      // A quarter turn moves the pen by whole pixels: the same point, without rounding.
      const int c = int(d.cos), s = int(d.sin);
      px = ref.x + offsets[i] * c + m.ascent * s;
      py = ref.y - offsets[i] * s + m.ascent * c;
    } else {
      Vec pen = turn(offsets[i], m.ascent, d.cos, d.sin);
      px = ref.x + int(std::lround(pen.x));
      py = ref.y + int(std::lround(pen.y));
    }
    drawn = drawn.unite(blitGlyph(fb, clip, px + g.left, py + g.top, g, ink, font.monochrome()));
  }

  if (style.underline >= 0 && size_t(style.underline) < text.size()) {
    // One pixel below the baseline, as far as the cell reaches.
    int row = std::min(m.ascent + 1, m.height - 1);
    size_t u = size_t(style.underline);
    drawn =
        drawn.unite(fillCellPart(fb, clip, ref, d, offsets[u], row, offsets[u + 1], row + 1, ink));
  }
  fb.markDirty(drawn);
  return drawn;
}

std::vector<TextLine> breakLines(const FontInstance& font, std::string_view text, int width,
                                 bool wordBreak, bool singleLine, const TextStyle& styleIn) {
  std::vector<TextLine> lines;
  if (text.empty()) return lines;
  TextStyle style = styleIn;
  style.breakExtra = style.breakCount = 0;
  Justifier none(0, 0);

  auto wrap = [&](size_t begin, size_t end) {
    if (!wordBreak || begin == end) {
      lines.push_back({begin, end});
      return;
    }
    size_t start = begin;
    while (start < end) {
      int pen = 0;
      size_t lastSpace = std::string_view::npos;
      size_t lineEnd = end, next = end;
      for (size_t i = start; i < end; ++i) {
        const uint8_t ch = uint8_t(text[i]);
        const int a = charAdvance(font, ch, pen, style, none);
        if (ch == ' ') {
          // Spaces may hang past the edge; the line can end before one.
          lastSpace = i;
        } else if (pen + a > width && i > start) {
          if (lastSpace != std::string_view::npos) {
            lineEnd = next = lastSpace;
          } else {
            lineEnd = next = i;  // a word wider than the line is cut where it must be
          }
          break;
        }
        pen += a;
      }
      size_t trimmed = lineEnd;
      while (trimmed > start && text[trimmed - 1] == ' ') --trimmed;
      lines.push_back({start, trimmed});
      if (next >= end) break;
      start = next;
      while (start < end && text[start] == ' ') ++start;
    }
  };

  if (singleLine) {
    lines.push_back({0, text.size()});
    return lines;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = pos;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    wrap(pos, e);
    if (e >= text.size()) break;
    pos = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

}  // namespace tavrin::platform
