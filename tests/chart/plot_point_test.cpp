// PlotPoint: where a point lands and the red segment that joins it to the previous one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "support.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace chart_test;
using tavrin::testing::liveGdiObjects;

struct PositionCase {
  const char* name;
  int16_t left, top, right, bottom;
  float xValue, yValue, xMax, yMax;
  int16_t x, y;
};

const std::vector<PositionCase> kPositions = {
    {"origin", kLeft, kTop, kRight, kBottom, 0.0f, 0.0f, 70.0f, 1.0f, 37, 185},
    {"g1 half", kLeft, kTop, kRight, kBottom, 1.0f, 0.5f, 70.0f, 1.0f, 39, 103},
    // 165 × (1 - 2^-24) is 164.99999..., one pixel short of the top of the frame.
    {"g69 just below 1", kLeft, kTop, kRight, kBottom, 69.0f, 16777215.0f / 16777216.0f, 70.0f,
     1.0f, 225, 21},
    {"g35", kLeft, kTop, kRight, kBottom, 35.0f, 0.25f, 70.0f, 1.0f, 132, 144},
    // Divided before multiplied: 13 / 23 × 23 comes out a hair below 13 and truncates to
    // 12, where 13 × 23 / 23 would give 13.
    {"divide first", 0, 0, 13, 13, 23.0f, 23.0f, 23.0f, 23.0f, 12, 1},
    {"offset frame", 100, 50, 300, 250, 0.5f, 0.25f, 1.0f, 1.0f, 200, 200},
    // Truncation is toward zero on both sides of the frame.
    {"negative values", 100, 50, 300, 250, -0.5f, -0.0375f, 1.0f, 1.0f, 0, 257},
    // Far outside the 16-bit range a position is held at its edge.
    {"beyond 16 bits", kLeft, kTop, kRight, kBottom, 1e6f, 1e6f, 1.0f, 1.0f, 32767, -32768},
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PlotPointTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PlotPointTest, RecordsThePointsPosition) {
  const PositionCase& c = GetParam();
  TestDc dc(400, 300);
  POINT last = {5, 7};
  PlotPoint(dc, last, c.left, c.top, c.right, c.bottom, c.xValue, c.yValue, c.xMax, c.yMax);
  EXPECT_EQ(last.x, c.x);
  EXPECT_EQ(last.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Positions, PlotPointTest, ::testing::ValuesIn(kPositions),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The first point of a curve, and any at or left of the y axis, draws nothing.
TEST(PlotPointDrawingTest, NoSegmentUnlessXIsPositive) {
  for (float xValue : {0.0f, -0.0f, -3.0f}) {
    SCOPED_TRACE(xValue);
    TestDc dc;
    MoveTo(dc, 11, 12);
    POINT last = {100, 100};
    const int objects = liveGdiObjects();
    PlotPoint(dc, last, kLeft, kTop, kRight, kBottom, xValue, 0.5f, 70.0f, 1.0f);
    EXPECT_EQ(countColour(dc.image(), kWhite), kChartWidth * kChartHeight);
    EXPECT_EQ(GetCurrentPosition(dc), MAKELONG(11, 12)) << "the pen must not have moved";
    EXPECT_EQ(liveGdiObjects(), objects);
    EXPECT_EQ(last.y, 103);
  }
}

// Each segment is a 2-pixel red line from the previous point, with a pen of its own
// that is gone afterwards; the DC keeps its pen.
TEST(PlotPointDrawingTest, DrawsARedSegmentFromTheLastPoint) {
  TestDc dc;
  HPEN greenPen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ stockPen = SelectObject(dc, greenPen);
  const int objects = liveGdiObjects();
  POINT last = {39, 103};
  PlotPoint(dc, last, kLeft, kTop, kRight, kBottom, 35.0f, 0.25f, 70.0f, 1.0f);
  EXPECT_EQ(last, (POINT{132, 144}));
  EXPECT_EQ(liveGdiObjects(), objects);
  EXPECT_EQ(SelectObject(dc, stockPen), greenPen);
  EXPECT_EQ(GetCurrentPosition(dc), MAKELONG(132, 144));

  TestDc expected;
  HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HGDIOBJ previous = SelectObject(expected, red);
  MoveTo(expected, 39, 103);
  LineTo(expected, 132, 144);
  SelectObject(expected, previous);
  DeleteObject(red);
  DeleteObject(greenPen);

  Image image = dc.image();
  EXPECT_GT(countColour(image, kRed), 2 * (132 - 39) - 4) << "two pixels thick";
  EXPECT_EQ(countColour(image, kRed) + countColour(image, kWhite), kChartWidth * kChartHeight);
  EXPECT_TRUE(sameImage(image, expected.image()));
}

}  // namespace
