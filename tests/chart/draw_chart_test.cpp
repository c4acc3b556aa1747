// DrawChart: the chart control drawn in full or one point at a time, on the headless
// backend, against pictures worked out here from the series.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "chart/axes.h"
#include "chart/chart.h"
#include "sim/experiment.h"
#include "sim/random.h"
#include "support.h"
#include "tavrin/framebuffer.h"
#include "tavrin/headless.h"
#include "tavrin/headless_backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace chart_test;
using tavrin::testing::liveDcs;
using tavrin::testing::liveGdiObjects;

// A curve that zig-zags, so that every segment has a slope of its own.
void fillTestSeries() {
  for (int g = 0; g < kGenerationCount; ++g) MeanFitnessSeries[g] = float((g * 37) % 64) / 64.0f;
}

// Where generation g of the series must land, worked out in integers and doubles.
POINT expectedPoint(int g) {
  // 191 × g / 70 stays at least 1/70 from an integer, so any precision truncates it alike.
  const int x = kLeft + 191 * g / 70;
  const int y = kBottom - int(std::floor(165.0 * double(MeanFitnessSeries[g])));
  return {int16_t(x), int16_t(y)};
}

// The chart as it must look with `shown` points: axes, then one red segment per point
// after the first, each drawn with its own pen.
Image expectedChart(int shown) {
  TestDc dc;
  if (shown == 0) return dc.image();
  DrawAxes(dc, 35, kLeft, kTop, kRight, kBottom, 5, 70.0f, "%1.0f", "Generations", 5, 1.0f, "%1.1f",
           "Mean Fitness");
  for (int g = 1; g < shown; ++g) {
    HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ previous = SelectObject(dc, red);
    POINT from = expectedPoint(g - 1), to = expectedPoint(g);
    MoveTo(dc, from.x, from.y);
    LineTo(dc, to.x, to.y);
    SelectObject(dc, previous);
    DeleteObject(red);
  }
  return dc.image();
}

LRESULT CALLBACK chartWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// A parent window holding a white child that stands in for the chart control.
class DrawChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS parentClass{};
    parentClass.lpfnWndProc = chartWindowProc;
    parentClass.hbrBackground = HBRUSH(GetStockObject(LTGRAY_BRUSH));
    parentClass.lpszClassName = "ChartTestParent";
    ASSERT_NE(RegisterClass(&parentClass), 0);
    WNDCLASS chartClass{};
    chartClass.lpfnWndProc = chartWindowProc;
    chartClass.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
    chartClass.lpszClassName = "ChartTestChart";
    ASSERT_NE(RegisterClass(&chartClass), 0);

    parent_ = CreateWindow("ChartTestParent", "", WS_POPUP | WS_VISIBLE, 50, 40, 320, 280, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    chart_ = makeChart(kChartWidth, kChartHeight);
    ASSERT_NE(chart_, nullptr);
    tavrin::headless::runUntilIdle();

    ShownCount = 0;
    LastPoint = {0, 0};
    ChartFrame = {0, 0, 0, 0};
    fillTestSeries();
  }

  HWND makeChart(int16_t width, int16_t height) {
    return CreateWindow("ChartTestChart", "", WS_CHILD | WS_VISIBLE, 20, 30, width, height, parent_,
                        HMENU(uintptr_t(1002)), nullptr, nullptr);
  }

  // What the screen shows of the chart once the program is back in its message loop.
  Image chartImage(HWND chart = nullptr) {
    tavrin::headless::runUntilIdle();
    return tavrin::headless::snapshotWindow(chart ? chart : chart_);
  }

  // DrawChart, checking that it leaves no object and no DC behind.
  void drawChart(HWND window, int16_t redraw) {
    const int objects = liveGdiObjects();
    const int dcs = liveDcs();
    DrawChart(window, redraw);
    EXPECT_EQ(liveGdiObjects(), objects) << "DrawChart(" << redraw << ") leaked GDI objects";
    EXPECT_EQ(liveDcs(), dcs) << "DrawChart(" << redraw << ") kept a DC";
  }

  // Paints the whole control black, as a stand-in for an old curve.
  void blacken() {
    HDC dc = GetDC(chart_);
    RECT all = {0, 0, kChartWidth, kChartHeight};
    FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(chart_, dc);
    ASSERT_EQ(countColour(chartImage(), kBlack), kChartWidth * kChartHeight);
  }

  tavrin::headless::Session session_;
  HWND parent_ = nullptr;
  HWND chart_ = nullptr;
};

TEST_F(DrawChartTest, BeforeTheFirstExperimentTheChartIsBlank) {
  blacken();
  drawChart(chart_, TRUE);
  EXPECT_EQ(ShownCount, 0);
  EXPECT_EQ(countColour(chartImage(), kWhite), kChartWidth * kChartHeight);
}

TEST_F(DrawChartTest, RightAfterAnExperimentOnlyTheAxesShow) {
  blacken();
  ShownCount = 1;
  drawChart(chart_, TRUE);
  Image image = chartImage();
  EXPECT_EQ(ShownCount, 1);
  EXPECT_EQ(countColour(image, kRed), 0);
  EXPECT_EQ(image.at(kLeft, kBottom), kBlack);
  EXPECT_TRUE(sameImage(image, expectedChart(1)));
  EXPECT_EQ(LastPoint, expectedPoint(0));
  EXPECT_EQ(ChartFrame.left, 37);
  EXPECT_EQ(ChartFrame.top, 20);
  EXPECT_EQ(ChartFrame.right, 228);
  EXPECT_EQ(ChartFrame.bottom, 185);
}

class DrawChartShownTest : public DrawChartTest, public ::testing::WithParamInterface<int> {};

// A full redraw with n points shows the axes and n - 1 segments, and leaves LastPoint on
// the last of them.
TEST_P(DrawChartShownTest, FullRedrawShowsEveryPlottedPoint) {
  const int n = GetParam();
  blacken();
  LastPoint = {3, 3};
  ShownCount = int16_t(n);
  drawChart(chart_, TRUE);
  Image image = chartImage();
  EXPECT_EQ(ShownCount, n);
  EXPECT_EQ(LastPoint, expectedPoint(n - 1));
  // The last segment makes a visible difference, so every one of the n - 1 is checked.
  EXPECT_FALSE(sameImage(expectedChart(n), expectedChart(n - 1)));
  EXPECT_TRUE(sameImage(image, expectedChart(n)));
}

INSTANTIATE_TEST_SUITE_P(Counts, DrawChartShownTest, ::testing::Values(2, 3, 35, 69, 70));

// The animation: one incremental call per timer tick after the first full draw. The 69th
// tick draws generation 69 and leaves the count at 70.
TEST_F(DrawChartTest, EachTickAddsOneSegment) {
  ShownCount = 1;
  drawChart(chart_, TRUE);
  for (int tick = 1; tick <= 68; ++tick) {
    drawChart(chart_, FALSE);
    ASSERT_EQ(ShownCount, tick + 1);
    ASSERT_EQ(LastPoint, expectedPoint(tick));
  }
  EXPECT_TRUE(sameImage(chartImage(), expectedChart(69)));

  drawChart(chart_, FALSE);
  EXPECT_EQ(ShownCount, 70);
  EXPECT_EQ(LastPoint, expectedPoint(69));
  EXPECT_EQ(LastPoint.x, 225);
  EXPECT_TRUE(sameImage(chartImage(), expectedChart(70)));
}

// The incremental form only adds its segment: no clearing, no axes.
TEST_F(DrawChartTest, IncrementalFormDrawsOnlyTheSegment) {
  ShownCount = 5;
  LastPoint = expectedPoint(4);
  drawChart(chart_, FALSE);
  EXPECT_EQ(ShownCount, 6);
  Image image = chartImage();
  EXPECT_EQ(countColour(image, kBlack), 0) << "no axes in the incremental form";
  EXPECT_GT(countColour(image, kRed), 0);
  EXPECT_EQ(countColour(image, kRed) + countColour(image, kWhite), kChartWidth * kChartHeight);
}

// A repaint in the middle of the animation leaves LastPoint where the curve ends, so the
// next tick continues it without a gap.
TEST_F(DrawChartTest, RepaintDuringTheAnimationKeepsTheCurveWhole) {
  ShownCount = 1;
  drawChart(chart_, TRUE);
  for (int tick = 0; tick < 9; ++tick) drawChart(chart_, FALSE);
  blacken();
  drawChart(chart_, TRUE);
  EXPECT_EQ(ShownCount, 10);
  drawChart(chart_, FALSE);
  EXPECT_EQ(ShownCount, 11);
  EXPECT_TRUE(sameImage(chartImage(), expectedChart(11)));
}

TEST_F(DrawChartTest, NullChartWindowChangesNothing) {
  ShownCount = 7;
  drawChart(chart_, TRUE);
  const Image before = chartImage();
  LastPoint = {1, 2};
  ChartFrame = {3, 4, 5, 6};
  for (int16_t redraw : std::initializer_list<int16_t>{1, 0}) {
    drawChart(nullptr, redraw);
    EXPECT_EQ(ShownCount, 7);
    EXPECT_EQ(LastPoint, (POINT{1, 2}));
    EXPECT_EQ(ChartFrame.left, 3);
    EXPECT_EQ(ChartFrame.bottom, 6);
    EXPECT_TRUE(sameImage(chartImage(), before));
  }
}

// A count outside the series never makes the incremental form read past its end.
TEST_F(DrawChartTest, IncrementalFormStaysInsideTheSeries) {
  for (int16_t count : std::initializer_list<int16_t>{70, 71, -1}) {
    SCOPED_TRACE(count);
    ShownCount = 70;
    drawChart(chart_, TRUE);
    const Image before = chartImage();
    ShownCount = count;
    drawChart(chart_, FALSE);
    EXPECT_EQ(ShownCount, count);
    EXPECT_TRUE(sameImage(chartImage(), before));
  }
  // A full redraw with too large a count shows the whole curve and no more.
  ShownCount = 500;
  drawChart(chart_, TRUE);
  EXPECT_EQ(ShownCount, 500);
  EXPECT_EQ(LastPoint, expectedPoint(69));
  EXPECT_TRUE(sameImage(chartImage(), expectedChart(70)));
}

// The chart says in words which generation it has reached and that generation's mean,
// and nothing before the first experiment: the test series' values are exact in binary,
// so their three decimals are worked out by hand.
TEST_F(DrawChartTest, SaysWhichGenerationItHasReachedAndItsMean) {
  struct Case {
    int16_t count;
    int16_t redraw;
    const char* words;  // empty: the chart says nothing
  };
  const Case cases[] = {
      {0, TRUE, ""},
      {1, TRUE, "Generation 0, mean fitness 0.000"},
      {1, FALSE, "Generation 1, mean fitness 0.578"},    // 37/64 = 0.578125
      {69, FALSE, "Generation 69, mean fitness 0.891"},  // 57/64 = 0.890625
      {70, FALSE, "Generation 69, mean fitness 0.891"},  // nothing more to plot
      {500, TRUE, "Generation 69, mean fitness 0.891"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ShownCount = c.count;
    drawChart(chart_, c.redraw);
    tavrin::headless::runUntilIdle();
    std::vector<std::string> said;
    for (const auto& line : tavrin::headless::backend().shownText())
      if (line.kind == tavrin::platform::ShownText::Kind::Description)
        said.push_back(line.windows1252);
    EXPECT_EQ(said, c.words[0] ? std::vector<std::string>{c.words} : std::vector<std::string>{});
  }
}

// The frame follows the control's size: the insets stay, the plot grows.
TEST_F(DrawChartTest, FrameIsDerivedFromTheClientRectangle) {
  DestroyWindow(chart_);
  HWND wide = makeChart(290, 240);
  ASSERT_NE(wide, nullptr);
  tavrin::headless::runUntilIdle();
  ShownCount = 2;
  drawChart(wide, TRUE);
  EXPECT_EQ(ChartFrame.left, 37);
  EXPECT_EQ(ChartFrame.top, 20);
  EXPECT_EQ(ChartFrame.right, 262);
  EXPECT_EQ(ChartFrame.bottom, 205);
  Image image = chartImage(wide);
  EXPECT_EQ(image.at(37, 100), kBlack) << "the y axis";
  EXPECT_EQ(image.at(36, 100), kWhite);
  EXPECT_EQ(image.at(150, 205), kBlack) << "the x axis";
  EXPECT_EQ(image.at(150, 206), kWhite);
  EXPECT_EQ(image.at(262, 205), kBlack);
  EXPECT_EQ(image.at(263, 205), kWhite);
  EXPECT_EQ(LastPoint.x, 37 + 225 / 70);
}

// A real experiment, drawn in full, point for point as worked out here. Set
// TAVRIN_CHART_PNG to a path to keep the picture.
TEST_F(DrawChartTest, RealExperimentCurve) {
  SeedRandom(0);
  ASSERT_EQ(RunExperiment(MeanFitnessSeries, 13, 0, 50), 70);
  ShownCount = 1;
  drawChart(chart_, TRUE);
  for (int tick = 1; tick < 70; ++tick) drawChart(chart_, FALSE);
  EXPECT_EQ(ShownCount, 70);
  Image image = chartImage();
  EXPECT_TRUE(sameImage(image, expectedChart(70)));
  for (int g = 0; g < kGenerationCount; ++g) {
    POINT p = expectedPoint(g);
    EXPECT_GT(p.y, kTop) << g;
    EXPECT_LE(p.y, kBottom) << g;
    // Every point but the last starts a segment, so its own pixel is red.
    if (g < kGenerationCount - 1) {
      EXPECT_EQ(image.at(p.x, p.y), kRed) << "generation " << g;
    }
  }
  if (const char* path = std::getenv("TAVRIN_CHART_PNG")) {
    EXPECT_TRUE(tavrin::headless::savePng(tavrin::headless::snapshotWindow(parent_), path));
  }
}

}  // namespace
