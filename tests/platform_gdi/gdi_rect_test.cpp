// The RECT helpers and MulDiv's rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tavrin/windows.h"

namespace {

// Checks the rectangle helpers and MulDiv against results worked out by hand. The rectangle tests
// pass a RECT through a helper and compare all four edges with same(), while the MulDiv tests
// compare plain 16-bit numbers. Null pointers, empty rectangles and results too large for 16 bits
// are covered beside the ordinary cases.
bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    int16_t a, b, c, want;
  };
  // For example 191 * 3 / 5 = 114.6 gives 115, and -5 * 1 / 2 = -2.5 gives -3. The product may
  // exceed 16 bits as long as the quotient fits: 300 * 300 = 90000, but 90000 / 3 = 30000.
  const Case cases[] = {
      {191, 3, 5, 115},
      {191, 2, 5, 76},
      {191, 1, 5, 38},
      {165, 4, 5, 132},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, -1, 2, -3},
      {-5, -1, 2, 3},
      {7, 1, 2, 4},
      {3, 1, 2, 2},
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {-2, 1, 3, -1},
      {10, 10, -4, -25},
      {9, 1, -2, -5},
      {0, 123, 7, 0},
      {32767, 32767, 32767, 32767},
      {-32768, 1, 1, -32768},
      {32767, 2, 2, 32767},
      {300, 300, 3, 30000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << " * " << c.b << " / " << c.c;
}

// The failure value is also a possible result, since -2 * 1 / 3 rounds to -1, so callers cannot
// tell the two apart by the result alone.
TEST(MulDiv, FailsWithMinusOneOnZeroDivisorOrOverflow) {
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  EXPECT_EQ(MulDiv(300, 300, 2), -1);        // 45000
  EXPECT_EQ(MulDiv(-32768, -1, 1), -1);      // 32768
  EXPECT_EQ(MulDiv(-32768, -32768, 1), -1);  // the 32-bit product itself is fine
  EXPECT_EQ(MulDiv(-300, 300, 2), -1);       // -45000
}

TEST(Rects, SetOffsetInflate) {
  RECT r;
  SetRect(&r, 1, 2, 10, 20);
  EXPECT_TRUE(same(r, {1, 2, 10, 20}));
  OffsetRect(&r, -3, 5);
  EXPECT_TRUE(same(r, {-2, 7, 7, 25}));
  // Each side moves by the given amount, and a negative one shrinks: left -2 - 2 = -4 and right 7
  // + 2 = 9, but top 7 + 1 = 8 and bottom 25 - 1 = 24.
  InflateRect(&r, 2, -1);
  EXPECT_TRUE(same(r, {-4, 8, 9, 24}));
  SetRectEmpty(&r);
  EXPECT_TRUE(same(r, {0, 0, 0, 0}));
  SetRect(nullptr, 1, 1, 1, 1);  // ignored
  OffsetRect(nullptr, 1, 1);
  InflateRect(nullptr, 1, 1);
}

TEST(Rects, EmptinessAndPointsUseHalfOpenEdges) {
  RECT r{0, 0, 4, 3};
  EXPECT_FALSE(IsRectEmpty(&r));
  // No width, no height, and edges in reverse order in either direction all count as empty.
  for (RECT e : {RECT{0, 0, 0, 3}, RECT{0, 0, 4, 0}, RECT{5, 0, 4, 3}, RECT{0, 3, 4, 2}})
    EXPECT_TRUE(IsRectEmpty(&e));
  EXPECT_TRUE(IsRectEmpty(nullptr));
  EXPECT_TRUE(PtInRect(&r, {0, 0}));
  EXPECT_TRUE(PtInRect(&r, {3, 2}));
  EXPECT_FALSE(PtInRect(&r, {4, 2}));
  EXPECT_FALSE(PtInRect(&r, {3, 3}));
  EXPECT_FALSE(PtInRect(&r, {-1, 0}));
  EXPECT_FALSE(PtInRect(nullptr, {0, 0}));
}

TEST(Rects, IntersectAndUnion) {
  RECT a{0, 0, 10, 10}, b{5, -5, 20, 7}, c{10, 0, 12, 5}, out{9, 9, 9, 9};
  EXPECT_TRUE(IntersectRect(&out, &a, &b));
  // The larger of the left and top edges and the smaller of the right and bottom ones: max(0, 5),
  // max(0, -5), min(10, 20), min(10, 7).
  EXPECT_TRUE(same(out, {5, 0, 10, 7}));
  EXPECT_FALSE(IntersectRect(&out, &a, &c)) << "touching edges do not overlap";
  EXPECT_TRUE(same(out, {0, 0, 0, 0}));
  EXPECT_TRUE(UnionRect(&out, &a, &b));
  EXPECT_TRUE(same(out, {0, -5, 20, 10}));
  RECT empty{3, 3, 3, 3};
  // If the empty rectangle's point counted, the result would be {3, 0, 12, 5} instead of c.
  EXPECT_TRUE(UnionRect(&out, &empty, &c)) << "an empty rectangle adds nothing";
  EXPECT_TRUE(same(out, c));
  EXPECT_FALSE(UnionRect(&out, &empty, &empty));
  EXPECT_TRUE(same(out, {0, 0, 0, 0}));
  EXPECT_FALSE(IntersectRect(nullptr, &a, &b));
  EXPECT_FALSE(IntersectRect(&out, nullptr, &b));
}

}  // namespace
