// Drawing primitives, checked pixel by pixel in tiny framebuffers: lines in every octant,
// wide, dotted and null pens, rectangles, FillRect, FrameRect, pixels, clip and origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "handles.h"
#include "kernel/kernel.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin::platform;
namespace tt = tavrin::testing;

// Framebuffer pixels are 0xRRGGBB, while COLORREF keeps red in the low byte. RGB(255, 0, 0) is
// therefore 0x0000FF as a pen colour but must appear here as 0xFF0000, so the two forms can't be
// compared directly.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

using PixelSet = std::set<std::pair<int, int>>;

// A pixel drawn in the background colour does not show up in the set, so a test has to draw in a
// contrasting colour. Passing another background inverts the question: with kRed, an empty set
// means that every pixel is red.
PixelSet painted(const Framebuffer& fb, uint32_t background = kWhite) {
  PixelSet s;
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x)
      if (fb.at(x, y) != background) s.insert({x, y});
  return s;
}

// The smallest rectangle holding every pixel of the set: what a drawing must report dirty.
Rect boundingBox(const PixelSet& s) {
  // An empty set leaves the default Rect, which is also what `fb.dirty = {}` stores, so a line
  // that is clipped away completely compares equal.
  Rect r;
  for (auto [x, y] : s) r = r.unite({x, y, x + 1, y + 1});
  return r;
}

// Each test gets a white 24 x 24 framebuffer and a DC with origin (0, 0) whose clip is the whole
// of it. TearDown resets GDI and the kernel, so tests may leave pens, brushes and DCs undeleted.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override { dc = createDc(&fb, {0, 0}, fb.bounds(), nullptr); }
  void TearDown() override {
    resetGdi();
    resetKernel();
  }
  // The pen stays selected after the call. A caller that wants to delete the returned handle has
  // to select another pen first.
  HPEN usePen(int style, int width, COLORREF color) {
    HPEN pen = CreatePen(int16_t(style), int16_t(width), color);
    SelectObject(dc, pen);
    return pen;
  }
  // Coordinates are narrowed to 16 bits, so callers must stay within -32768..32767.
  void line(int x0, int y0, int x1, int y1) {
    MoveTo(dc, int16_t(x0), int16_t(y0));
    EXPECT_TRUE(LineTo(dc, int16_t(x1), int16_t(y1)));
  }
  Framebuffer fb{24, 24, kWhite};
  HDC dc = nullptr;
};

// The points a line walks, by the textbook error-accumulating loop (ties step the minor
// axis), end point excluded: an independent statement of the rule LineTo follows.
std::vector<std::pair<int, int>> walk(int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> points;
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  bool xMajor = dx >= dy;
  int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // The error counts in units of 1 / (2 * major) of a pixel, so starting at major means starting
  // half a pixel up. For (0,0)-(5,2) it runs 5, 9, 13 -> 3, 7, 11 -> 1, 5, which steps y on
  // reaching x = 2 and x = 4.
  int x = x0, y = y0, err = major;
  for (int i = 0; i < major; ++i) {
    // Storing the point before stepping is what leaves the end out; a line of zero length has
    // major 0 and gives no points.
    points.push_back({x, y});
    if (xMajor)
      x += sx;
    else
      y += sy;
    err += 2 * minor;
    // The >= makes an exact tie step the minor axis; with > the ties would stay on the old row or
    // column.
    if (err >= 2 * major) {
      err -= 2 * major;
      if (xMajor)
        y += sy;
      else
        x += sx;
    }
  }
  return points;
}

TEST_F(Draw, AShallowLineFollowsTheMidpointRuleAndStopsShortOfItsEnd) {
  line(0, 0, 5, 2);
  EXPECT_EQ(painted(fb), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
  EXPECT_EQ(fb.at(5, 2), kWhite);
  EXPECT_EQ(GetCurrentPosition(dc), DWORD(MAKELONG(5, 2)));
  // Right and bottom are exclusive: the last painted column is 4 and the last row 2. The unpainted
  // end point must not widen the area.
  EXPECT_EQ(fb.dirty, (Rect{0, 0, 5, 3}));
}

TEST_F(Draw, LinesInEveryOctantStayWithinHalfAPixelOfTheIdealLine) {
  // No entry is (0, 0), so the larger delta is never zero and can be divided by below.
  const std::pair<int, int> ends[] = {{7, 3},   {3, 7},   {-7, 3}, {-3, 7},  {7, -3}, {3, -7},
                                      {-7, -3}, {-3, -7}, {9, 0},  {0, 9},   {-9, 0}, {0, -9},
                                      {6, 6},   {-6, 6},  {6, -6}, {-6, -6}, {1, 0},  {0, -1}};
  for (auto [dx, dy] : ends) {
    SCOPED_TRACE(::testing::Message() << "to (" << dx << ", " << dy << ")");
    fb.resize(24, 24, kWhite);
    const int x0 = 12, y0 = 12;
    line(x0, y0, x0 + dx, y0 + dy);
    PixelSet s = painted(fb);
    int major = std::max(std::abs(dx), std::abs(dy));
    EXPECT_EQ(int(s.size()), major);
    EXPECT_TRUE(s.count({x0, y0})) << "start painted";
    EXPECT_FALSE(s.count({x0 + dx, y0 + dy})) << "end left unpainted";
    bool xMajor = std::abs(dx) >= std::abs(dy);
    std::set<int> majors;
    for (auto [x, y] : s) {
      // Dividing by the signed delta gives the fraction of the way along, positive in either
      // direction. It reaches 1 only at the end point, which must not be painted, hence the strict
      // bound below.
      double t = xMajor ? double(x - x0) / dx : double(y - y0) / dy;
      double ideal = xMajor ? y0 + t * dy : x0 + t * dx;
      // Exactly 0.5 is allowed, because a tie is equally far from both candidates. The comparison
      // with walk() below settles which one is taken.
      EXPECT_LE(std::abs((xMajor ? y : x) - ideal), 0.5) << x << "," << y;
      EXPECT_GE(t, 0.0);
      EXPECT_LT(t, 1.0);
      majors.insert(xMajor ? x : y);
    }
    EXPECT_EQ(int(majors.size()), major) << "one pixel per step";
    auto points = walk(x0, y0, x0 + dx, y0 + dy);
    EXPECT_EQ(s, PixelSet(points.begin(), points.end()));
  }
}

TEST_F(Draw, ALineToTheCurrentPositionDrawsNothing) {
  line(4, 4, 4, 4);
  EXPECT_TRUE(painted(fb).empty());
  EXPECT_TRUE(fb.dirty.empty());
}

TEST_F(Draw, MoveToReturnsThePreviousPositionPacked) {
  // A new DC starts at (0, 0), so the first call returns 0. Afterwards x is in the low word and y
  // in the high word; -3 is stored as 0xFFFD and needs the int16_t cast to regain its sign.
  EXPECT_EQ(MoveTo(dc, -3, 7), 0u);
  DWORD previous = MoveTo(dc, 1, 2);
  EXPECT_EQ(int16_t(LOWORD(previous)), -3);
  EXPECT_EQ(int16_t(HIWORD(previous)), 7);
  LineTo(dc, 9, 9);
  EXPECT_EQ(MoveTo(dc, 0, 0), DWORD(MAKELONG(9, 9)));
}

TEST_F(Draw, ATwoPixelPenStampsA2x2SquareUpAndLeftOfEachPoint) {
  usePen(PS_SOLID, 2, RGB(255, 0, 0));
  line(3, 5, 8, 5);
  PixelSet expected;
  // The walk covers x = 3..7 on row 5. Each stamp reaches one pixel left and up, which gives
  // columns 2..7 and rows 4..5, so column 8 stays white.
  for (int x = 2; x <= 7; ++x)
    for (int y = 4; y <= 5; ++y) expected.insert({x, y});
  EXPECT_EQ(painted(fb), expected);
  EXPECT_EQ(fb.at(8, 5), kWhite) << "end point";
  EXPECT_EQ(fb.at(2, 4), kRed);
}

TEST_F(Draw, AThreePixelPenIsCentredOnTheLine) {
  usePen(PS_SOLID, 3, RGB(255, 0, 0));
  line(10, 4, 10, 9);
  PixelSet expected;
  // The walk covers y = 4..8 and each stamp reaches one pixel in every direction, so the band
  // spans rows 3..9: it overshoots the start by one and also covers the excluded end row.
  for (int y = 3; y <= 9; ++y)
    for (int x = 9; x <= 11; ++x) expected.insert({x, y});
  EXPECT_EQ(painted(fb), expected);
}

TEST_F(Draw, WidePensEqualSquaresStampedAlongTheWalkEvenWhenClippedAndReportWhatTheyDrew) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-10, 34), width(2, 7);
  for (int round = 0; round < 300; ++round) {
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng), w = width(rng);
    SCOPED_TRACE(::testing::Message()
                 << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") width " << w);
    fb.resize(24, 24, kWhite);
    fb.dirty = {};
    HPEN pen = usePen(PS_SOLID, w, RGB(0, 0, 0));
    line(x0, y0, x1, y1);
    // The pen must be out of the DC before it is deleted, and deleting it each round keeps 300
    // pens from piling up.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    PixelSet expected;
    for (auto [x, y] : walk(x0, y0, x1, y1))
      for (int sy = y - w / 2; sy < y - w / 2 + w; ++sy)
        for (int sx = x - w / 2; sx < x - w / 2 + w; ++sx)
          if (sx >= 0 && sx < 24 && sy >= 0 && sy < 24) expected.insert({sx, sy});
    ASSERT_EQ(painted(fb), expected);
    // The reported area has to be tight around the pixels left after clipping, not around the
    // line's unclipped extent.
    ASSERT_EQ(fb.dirty, boundingBox(expected)) << "the area reported drawn";
  }
}

TEST_F(Draw, ThinLinesMatchTheWalkWhenClippedOrFarOutsideAndReportWhatTheyDrew) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(-40, 64);
  for (int round = 0; round < 300; ++round) {
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    fb.resize(24, 24, kWhite);
    fb.dirty = {};
    line(x0, y0, x1, y1);
    PixelSet expected;
    // The walk starts at the real start point and is filtered afterwards. Moving the ends to the
    // clip edge and walking from there would restart the error term and could shift the minor
    // steps.
    for (auto p : walk(x0, y0, x1, y1))
      if (p.first >= 0 && p.first < 24 && p.second >= 0 && p.second < 24) expected.insert(p);
    ASSERT_EQ(painted(fb), expected) << x0 << "," << y0 << " " << x1 << "," << y1;
    ASSERT_EQ(fb.dirty, boundingBox(expected)) << x0 << "," << y0 << " " << x1 << "," << y1;
  }
}

TEST_F(Draw, ExtremeCoordinatesAndHugePensStayInsideTheFramebuffer) {
  // The extent is 65535 on both axes, more than a signed 16-bit value holds, so the differences
  // need wider arithmetic. As a perfect diagonal it must still hit (5, 5) and miss (5, 6).
  line(-32768, -32768, 32767, 32767);
  EXPECT_EQ(fb.at(5, 5), kBlack);
  EXPECT_EQ(fb.at(5, 6), kWhite);
  usePen(PS_SOLID, 32767, RGB(255, 0, 0));
  line(-32768, 12, 32767, 12);
  // With red as the background, the set holds the pixels the huge pen missed.
  EXPECT_EQ(painted(fb, kRed).size(), 0u) << "everything covered";
}

TEST_F(Draw, NullPensDrawNothingAndDottedPensSkipEveryOtherPixel) {
  usePen(PS_NULL, 1, RGB(0, 0, 0));
  line(0, 0, 10, 0);
  EXPECT_TRUE(painted(fb).empty());
  EXPECT_EQ(GetCurrentPosition(dc), DWORD(MAKELONG(10, 0))) << "the position still moves";

  usePen(PS_DOT, 1, RGB(0, 0, 0));
  line(0, 2, 6, 2);
  // The walk covers x = 0..5, and the pattern begins with a painted pixel.
  EXPECT_EQ(painted(fb), (PixelSet{{0, 2}, {2, 2}, {4, 2}}));
}

TEST_F(Draw, LinesHonourTheOriginAndTheClip) {
  Framebuffer big(16, 16, kWhite);
  // The origin and the clip are given in framebuffer coordinates, whereas MoveTo and LineTo take
  // logical ones, to which the origin is added.
  HDC h = createDc(&big, {4, 3}, {4, 3, 10, 8}, nullptr);
  MoveTo(h, -2, 1);
  LineTo(h, 12, 1);  // framebuffer row 4, columns 2..15, clipped to 4..9
  PixelSet expected;
  for (int x = 4; x < 10; ++x) expected.insert({x, 4});
  EXPECT_EQ(painted(big), expected);
  EXPECT_EQ(big.dirty, (Rect{4, 4, 10, 5}));
  EXPECT_EQ(GetCurrentPosition(h), DWORD(MAKELONG(12, 1))) << "positions are logical";
}

TEST_F(Draw, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, blue);
  EXPECT_TRUE(Rectangle(dc, 1, 1, 6, 5));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x) {
      // Right and bottom are excluded, so (1, 1, 6, 5) covers columns 1..5 and rows 1..4, and its
      // far border lies on column 5 and row 4.
      bool inside = x >= 1 && x < 6 && y >= 1 && y < 5;
      bool border = inside && (x == 1 || x == 5 || y == 1 || y == 4);
      uint32_t want = border ? kBlack : inside ? kBlue : kWhite;
      EXPECT_EQ(fb.at(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(fb.dirty, (Rect{1, 1, 6, 5}));
}

TEST_F(Draw, RectangleWithANullPenFillsOnePixelLessEachWay) {
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 2, 2, 6, 5);
  PixelSet expected;
  // With a visible pen the shape would cover columns 2..5 and rows 2..4; here its last column and
  // row stay unpainted.
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 5; ++x) expected.insert({x, y});
  EXPECT_EQ(painted(fb), expected);
}

TEST_F(Draw, RectangleWithAHollowBrushOrAWidePen) {
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Blue makes an untouched interior distinguishable from one filled with white.
  fb.resize(12, 12, kBlue);
  Rectangle(dc, 2, 2, 6, 6);
  EXPECT_EQ(fb.at(3, 3), kBlue) << "hollow interior left alone";
  EXPECT_EQ(fb.at(2, 3), kBlack);

  fb.resize(12, 12, kBlue);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  usePen(PS_SOLID, 3, RGB(255, 0, 0));
  Rectangle(dc, 2, 2, 9, 9);  // border pixels 2..8, banded 1..9; interior 4..6
  // Row 5 and column 5 both pass through the interior, so each cut meets two borders: blue at 0,
  // red 1..3, white 4..6, red 7..9, blue 10..11.
  for (int i = 0; i < 12; ++i) {
    uint32_t want = (i >= 1 && i <= 3) || (i >= 7 && i <= 9) ? kRed
                    : i >= 4 && i <= 6                       ? kWhite
                                                             : kBlue;
    EXPECT_EQ(fb.at(i, 5), want) << i;
    EXPECT_EQ(fb.at(5, i), want) << i;
  }
}

TEST_F(Draw, DegenerateAndReversedRectangles) {
  EXPECT_TRUE(Rectangle(dc, 3, 3, 3, 8)) << "empty: nothing to draw";
  EXPECT_TRUE(Rectangle(dc, 3, 3, 4, 4));
  EXPECT_EQ(painted(fb), (PixelSet{{3, 3}})) << "one pixel square";
  // Unlike the zero-width case, a right edge left of the left one, or a bottom above the top, is a
  // failure. The final count shows that neither call painted anything.
  EXPECT_FALSE(Rectangle(dc, 8, 3, 2, 6));
  EXPECT_FALSE(Rectangle(dc, 2, 6, 8, 3));
  EXPECT_EQ(painted(fb).size(), 1u);
}

TEST_F(Draw, FillRectAndFrameRectUseTheGivenBrushRightAndBottomExcluded) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{2, 3, 5, 7};
  EXPECT_NE(FillRect(dc, &r, red), 0);
  PixelSet filled;
  for (int y = 3; y < 7; ++y)
    for (int x = 2; x < 5; ++x) filled.insert({x, y});
  EXPECT_EQ(painted(fb), filled);
  EXPECT_EQ(lookup<Dc>(dc)->brush, GetStockObject(WHITE_BRUSH)) << "selection unchanged";

  fb.resize(24, 24, kWhite);
  RECT f{1, 1, 5, 4};
  EXPECT_NE(FrameRect(dc, &f, red), 0);
  PixelSet frame;
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x)
      if (x == 1 || x == 4 || y == 1 || y == 3) frame.insert({x, y});
  EXPECT_EQ(painted(fb), frame);

  fb.resize(24, 24, kWhite);
  RECT reversed{5, 1, 1, 4};
  EXPECT_EQ(FillRect(dc, &reversed, red), 0);
  EXPECT_EQ(FrameRect(dc, &reversed, red), 0);
  EXPECT_EQ(FillRect(dc, nullptr, red), 0);
  EXPECT_EQ(FillRect(dc, &r, nullptr), 0);
  // A valid handle of the wrong kind is refused, while the null brush on the next line counts as
  // success although it paints nothing.
  EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_PEN))), 0);
  EXPECT_NE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  EXPECT_TRUE(painted(fb).empty());
}

TEST_F(Draw, FillRectFillsExactlyItsPixelsAtEveryWidth) {
  // Rows are filled in runs of eight and a remainder: widths either side of each run.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // The left offsets also vary where in the row a run begins. The widest case ends at 5 + 17 = 22,
  // inside the 24 columns, so clipping plays no part.
  for (int left : {0, 1, 5})
    for (int width : {1, 7, 8, 9, 15, 16, 17}) {
      SCOPED_TRACE(testing::Message() << "left " << left << ", width " << width);
      fb.resize(24, 24, kWhite);
      RECT r{int16_t(left), 2, int16_t(left + width), 5};
      EXPECT_NE(FillRect(dc, &r, red), 0);
      PixelSet expected;
      for (int y = 2; y < 5; ++y)
        for (int x = left; x < left + width; ++x) expected.insert({x, y});
      EXPECT_EQ(painted(fb), expected);
    }
}

TEST_F(Draw, FillRectIsOffsetByTheOriginAndClipped) {
  Framebuffer big(10, 10, kWhite);
  HDC h = createDc(&big, {5, 5}, {5, 5, 8, 10}, nullptr);
  // Adding the origin gives columns 2..14 and rows 2..6; the clip leaves columns 5..7 and rows
  // 5..6.
  RECT r{-3, -3, 10, 2};
  FillRect(h, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  PixelSet expected;
  for (int y = 5; y < 7; ++y)
    for (int x = 5; x < 8; ++x) expected.insert({x, y});
  EXPECT_EQ(painted(big), expected);
  EXPECT_EQ(big.dirty, (Rect{5, 5, 8, 7}));
}

TEST_F(Draw, SetPixelAndGetPixel) {
  EXPECT_EQ(SetPixel(dc, 3, 4, RGB(10, 20, 30)), RGB(10, 20, 30));
  EXPECT_EQ(fb.at(3, 4), tt::rgb(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 3, 4), RGB(10, 20, 30));
  EXPECT_EQ(fb.dirty, (Rect{3, 4, 4, 5}));
  // A palette index takes the DC's palette: entry 13 of the default one is red.
  EXPECT_EQ(SetPixel(dc, 0, 0, 0x01000000 | 13), RGB(255, 0, 0));
  EXPECT_EQ(fb.at(0, 0), kRed);
  EXPECT_EQ(SetPixel(dc, 0, 1, 0x02000000 | RGB(1, 2, 3)), RGB(1, 2, 3)) << "palette-relative RGB";
  // One point just beyond each of the four edges; 0xFFFFFFFF is the failure value and can't be
  // mistaken for an RGB colour.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {24, 0}, {0, 24}}) {
    EXPECT_EQ(SetPixel(dc, int16_t(x), int16_t(y), 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetPixel(dc, int16_t(x), int16_t(y)), 0xFFFFFFFFu);
  }
}

TEST_F(Draw, ADcWithoutAFramebufferDrawsNothingAndStillTracksPosition) {
  // The clip is not empty, so it is the absent framebuffer alone that stops the drawing. Lines and
  // rectangles still succeed, but SetPixel has no pixel to set and reports failure.
  HDC h = createDc(nullptr, {0, 0}, {0, 0, 10, 10}, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(LineTo(h, 5, 5));
  EXPECT_EQ(GetCurrentPosition(h), DWORD(MAKELONG(5, 5)));
  EXPECT_TRUE(Rectangle(h, 0, 0, 4, 4));
  EXPECT_EQ(SetPixel(h, 1, 1, 0), 0xFFFFFFFFu);
}

}  // namespace
