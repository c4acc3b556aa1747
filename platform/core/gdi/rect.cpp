// The RECT helpers and MulDiv, in the platform's 16-bit arithmetic.
#include <cstdint>
#include <cstdlib>

#include "tavrin/geometry.h"
#include "tavrin/windows.h"

using tavrin::platform::Rect;

// The edges are stored as given, without sorting: a left beyond right stays that way and makes the
// rectangle empty to IsRectEmpty.
void SetRect(RECT* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (rect) *rect = {left, top, right, bottom};
}

void SetRectEmpty(RECT* rect) {
  if (rect) *rect = {0, 0, 0, 0};
}

// A null pointer counts as empty, and so do edges that merely meet.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Coordinates wrap at 16 bits, as they did on the platform.
void OffsetRect(RECT* rect, int16_t dx, int16_t dy) {
  if (!rect) return;
  rect->left = int16_t(rect->left + dx);
  rect->right = int16_t(rect->right + dx);
  rect->top = int16_t(rect->top + dy);
  rect->bottom = int16_t(rect->bottom + dy);
}

void InflateRect(RECT* rect, int16_t dx, int16_t dy) {
  if (!rect) return;
  rect->left = int16_t(rect->left - dx);
  rect->right = int16_t(rect->right + dx);
  rect->top = int16_t(rect->top - dy);
  rect->bottom = int16_t(rect->bottom + dy);
}

BOOL PtInRect(const RECT* rect, POINT point) {
  // The right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 9).
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest) return FALSE;
  if (!a || !b) {
    SetRectEmpty(dest);
    return FALSE;
  }
  // The result is built in `r` before `dest` is written, so `dest` may be the same RECT as `a` or
  // `b`.
  Rect r = Rect::from(*a).intersect(Rect::from(*b));  // empty comes back as all zeros
  *dest = r.toRECT();
  return !r.empty();
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest) return FALSE;
  Rect ra = a ? Rect::from(*a) : Rect{}, rb = b ? Rect::from(*b) : Rect{};
  Rect r = ra.unite(rb);
  *dest = r.toRECT();
  return !r.empty();
}

int16_t MulDiv(int16_t number, int16_t numerator, int16_t denominator) {
  if (denominator == 0) return -1;
  int32_t product = int32_t(number) * int32_t(numerator);  // at most 2^30 in magnitude
  bool negative = (product < 0) != (denominator < 0);
  int64_t p = std::llabs(int64_t(product)), d = std::llabs(int64_t(denominator));
  // Doubling both terms adds half a divisor without losing it for odd ones: 7 * 1 / 2 gives (14 +
  // 2) / 4 = 4. The sign is put back afterwards, so −7 gives −4.
  int64_t q = (2 * p + d) / (2 * d);  // nearest, halves away from zero
  int64_t result = negative ? -q : q;
  // A result beyond 16 bits fails like a zero denominator: 300 * 300 / 1 = 90000 gives −1, which
  // can also be a true quotient.
  if (result < INT16_MIN || result > INT16_MAX) return -1;
  return int16_t(result);
}
