// DrawAxes: the axis lines, ticks, labels and titles, checked pixel by pixel in an
// offscreen DC against texts written alone at the positions they must have.
#include "chart/axes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rects.h"
#include "support.h"
#include "tavrin/framebuffer.h"
#include "tavrin/testing.h"

namespace {

using namespace chart_test;
using tavrin::testing::liveGdiObjects;

constexpr int16_t kBand = 35;
constexpr int16_t kTextHeight = 9;  // (35 - 8) / 3

void drawChartAxes(HDC dc) {
  DrawAxes(dc, kBand, kLeft, kTop, kRight, kBottom, 5, 70.0f, "%1.0f", "Generations", 5, 1.0f,
           "%1.1f", "Mean Fitness");
}

// How a text's reference point follows from its measured extent.
enum class Anchor {
  TopLeft,      // written at (x, y)
  RightEnd,     // its right end at x
  BesideStrip,  // rotated: written at x + measured height
};

struct TextCase {
  const char* text;
  Anchor anchor;
  int16_t x;
  int16_t y;
  int16_t escapement;
};

const TextCase kXTitle = {"Generations", Anchor::RightEnd, kRight, 207, 0};
const TextCase kYTitle = {"Mean Fitness", Anchor::BesideStrip, 2, 55, 2700};

// Every text of the chart's axes. The y labels end 7 pixels left of the axis (x = 30);
// the lowest reads "0.0", not the "-0.0" that counting back from 1.0 in steps of 0.2 gives.
const std::vector<TextCase> kChartTexts = {
    {"0", Anchor::TopLeft, 33, 191, 0},
    {"14", Anchor::TopLeft, 71, 191, 0},
    {"28", Anchor::TopLeft, 109, 191, 0},
    {"42", Anchor::TopLeft, 148, 191, 0},
    {"56", Anchor::TopLeft, 186, 191, 0},
    {"70", Anchor::TopLeft, 224, 191, 0},
    {"0.0", Anchor::RightEnd, 30, 181, 0},
    {"0.2", Anchor::RightEnd, 30, 148, 0},
    {"0.4", Anchor::RightEnd, 30, 115, 0},
    {"0.6", Anchor::RightEnd, 30, 82, 0},
    {"0.8", Anchor::RightEnd, 30, 49, 0},
    {"1.0", Anchor::RightEnd, 30, 16, 0},
    kXTitle,
    kYTitle,
};

int16_t referenceX(const TextCase& c, int16_t fontHeight) {
  auto [width, height] = measure(c.text, fontHeight, c.escapement);
  if (c.anchor == Anchor::RightEnd) return int16_t(c.x - width);
  if (c.anchor == Anchor::BesideStrip) return int16_t(c.x + height);
  return c.x;
}

ReferenceText reference(const TextCase& c, int16_t fontHeight = kTextHeight,
                        int16_t dcWidth = kChartWidth, int16_t dcHeight = kChartHeight) {
  return referenceText(c.text, referenceX(c, fontHeight), c.y, fontHeight, c.escapement, dcWidth,
                       dcHeight);
}

// Writes one text with the chart font straight through the DC, for expected pictures.
void writeText(HDC dc, const TextCase& c) {
  LOGFONT lf = chartFont(kTextHeight, c.escapement);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ previous = SelectObject(dc, font);
  TextOut(dc, referenceX(c, kTextHeight), c.y, c.text, int16_t(std::strlen(c.text)));
  SelectObject(dc, previous);
  DeleteObject(font);
}

// Checks that `actual` shows the text of `c` exactly as written alone at its place.
// With `margin` a little of the surroundings is compared too (white in the reference), so
// that a stray character beside the text shows.
void expectText(const Image& actual, const TextCase& c, int16_t fontHeight = kTextHeight,
                int16_t margin = 2) {
  SCOPED_TRACE(c.text);
  ReferenceText ref = reference(c, fontHeight, int16_t(actual.width), int16_t(actual.height));
  RECT ink = inkBox(ref.image, whole(ref.image));
  ASSERT_FALSE(IsRectEmpty(&ink)) << "the reference text left no ink";
  // Small glyphs may overhang their advance by a pixel, no more.
  EXPECT_TRUE(holds(inflated(ref.cell, 1, 1), ink))
      << "ink " << ink << " off the measured cell " << ref.cell;
  EXPECT_TRUE(
      sameInside(actual, ref.image, inflated(united(ref.cell, ink), margin, int16_t(margin / 2))));
}

class AxesTest : public ::testing::Test {};

TEST_F(AxesTest, EveryLabelAndTitleIsWrittenAtItsPlace) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();
  for (const TextCase& c : kChartTexts) expectText(chart, c);
}

// Windows 3.x drew text without smoothing: every label and title is black ink on the
// white chart, with no grey between.
TEST_F(AxesTest, LabelsAndTitlesHoldOnlyBlackAndWhite) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();
  for (const TextCase& c : kChartTexts) {
    SCOPED_TRACE(c.text);
    ReferenceText ref = reference(c);
    RECT cell = united(ref.cell, inkBox(ref.image, whole(ref.image)));
    int black = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) {
        uint32_t p = chart.at(x, y);
        ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y << ": " << std::hex << p;
        black += p == kBlack;
      }
    EXPECT_GT(black, 5);
  }
}

// Counting back from 1.0 in single-precision fifths ends a hair below zero: the origin's
// label must still read "0.0".
TEST_F(AxesTest, LowestYLabelHasNoMinusSign) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();
  ReferenceText zero = reference({"0.0", Anchor::RightEnd, 30, 181, 0});
  // Between the y title's strip and the label nothing is drawn.
  const RECT left = {int16_t(2 + measure(kYTitle.text, kTextHeight, 2700).second + 1),
                     zero.cell.top, zero.cell.left, zero.cell.bottom};
  ASSERT_FALSE(IsRectEmpty(&left));
  const RECT ink = inkBox(chart, left);
  EXPECT_TRUE(IsRectEmpty(&ink)) << "ink at " << ink;
  EXPECT_TRUE(sameInside(chart, zero.image, zero.cell));
}

TEST_F(AxesTest, TitlesSitWhereTheFrameLeavesRoom) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();

  // The x title's ink lies below y = 207 and ends at the x axis' right end.
  RECT xInk = inkBox(chart, {kLeft, 203, kChartWidth, kChartHeight});
  EXPECT_GE(xInk.top, 207);
  EXPECT_LE(xInk.right, kRight);
  EXPECT_GE(xInk.right, kRight - 2) << "the title should end where the axis ends";
  EXPECT_LE(xInk.top, 207 + 3) << "the title should start at its reference point";

  // The y title reads downward from y = 55 inside the strip x = 2 .. measured height + 2.
  ReferenceText yTitle = reference(kYTitle);
  RECT yInk = inkBox(chart, {0, kTop, int16_t(2 + yTitle.height), kBottom});
  ASSERT_FALSE(IsRectEmpty(&yInk));
  EXPECT_GE(yInk.top, 55);
  EXPECT_LE(yInk.top, 55 + 2) << "the title should begin at its reference point";
  EXPECT_GE(yInk.left, 2);
  // Its letters are taller than wide in total: it runs down, not across.
  EXPECT_GT(yInk.bottom - yInk.top, 3 * (yInk.right - yInk.left));
}

TEST_F(AxesTest, TicksFallOnRoundedDivisions) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();
  // 191 × 3 / 5 = 114.6 rounds up, 191 × 2 / 5 = 76.4 down.
  for (int x : {37, 75, 113, 152, 190, 228}) {
    SCOPED_TRACE("x tick at " + std::to_string(x));
    for (int y = kBottom; y < kBottom + 5; ++y) EXPECT_EQ(chart.at(x, y), kBlack) << y;
    EXPECT_EQ(chart.at(x, kBottom + 5), kWhite) << "a tick is 5 pixels long";
    EXPECT_EQ(chart.at(x - 1, kBottom + 2), kWhite);
    EXPECT_EQ(chart.at(x + 1, kBottom + 2), kWhite);
  }
  for (int y : {185, 152, 119, 86, 53, 20}) {
    SCOPED_TRACE("y tick at " + std::to_string(y));
    for (int x = kLeft; x > kLeft - 5; --x) EXPECT_EQ(chart.at(x, y), kBlack) << x;
    EXPECT_EQ(chart.at(kLeft - 5, y), kWhite) << "a tick is 5 pixels long";
    EXPECT_EQ(chart.at(kLeft - 2, y - 1), kWhite);
    if (y != kBottom) {
      EXPECT_EQ(chart.at(kLeft - 2, y + 1), kWhite);
    }
  }
}

TEST_F(AxesTest, AxesMeetAtTheOrigin) {
  TestDc dc;
  drawChartAxes(dc);
  Image chart = dc.image();
  for (int y = kTop; y <= kBottom; ++y) EXPECT_EQ(chart.at(kLeft, y), kBlack) << y;
  for (int x = kLeft; x <= kRight; ++x) EXPECT_EQ(chart.at(x, kBottom), kBlack) << x;
  EXPECT_EQ(chart.at(kLeft, kTop - 1), kWhite);
  EXPECT_EQ(chart.at(kRight + 1, kBottom), kWhite);
  EXPECT_EQ(chart.at(kLeft + 1, kBottom - 1), kWhite);
  EXPECT_EQ(chart.at(kLeft - 1, kBottom - 1), kWhite);
  EXPECT_EQ(chart.at(kLeft + 1, kBottom + 1), kWhite);
}

// The whole picture, drawn here call by call from the positions alone: nothing else
// may appear, nothing may be missing.
TEST_F(AxesTest, DrawsNothingBesideAxesTicksAndTexts) {
  TestDc expected;
  MoveTo(expected, kLeft, kTop);
  LineTo(expected, kLeft, kBottom);
  LineTo(expected, kRight, kBottom);
  for (int16_t x : std::initializer_list<int16_t>{37, 75, 113, 152, 190, 228}) {
    MoveTo(expected, x, kBottom);
    LineTo(expected, x, kBottom + 5);
  }
  for (int16_t y : std::initializer_list<int16_t>{185, 152, 119, 86, 53, 20}) {
    MoveTo(expected, kLeft, y);
    LineTo(expected, kLeft - 5, y);
  }
  for (const TextCase& c : kChartTexts) writeText(expected, c);

  TestDc dc;
  drawChartAxes(dc);
  EXPECT_TRUE(sameImage(dc.image(), expected.image()));
}

struct BandCase {
  int16_t band;
  int16_t textHeight;
};

class AxesBandTest : public AxesTest, public ::testing::WithParamInterface<BandCase> {};

// The text height and the title offsets all follow from the band.
TEST_P(AxesBandTest, TextHeightAndOffsetsFollowTheBand) {
  const auto [band, h] = GetParam();
  constexpr int16_t left = 60, top = 20, right = 250, bottom = 200;
  TestDc dc(300, 300);
  DrawAxes(dc, band, left, top, right, bottom, 5, 70.0f, "%1.0f", "Generations", 5, 1.0f, "%1.1f",
           "Mean Fitness");
  Image chart = dc.image();
  // Larger text brings neighbouring labels within a pixel or two: compare the cells alone.
  const int16_t margin = 0;
  expectText(chart, {"Generations", Anchor::RightEnd, right, int16_t(bottom + band - h - h / 2), 0},
             h, margin);
  expectText(chart, {"Mean Fitness", Anchor::BesideStrip, 2, int16_t(top + band), 2700}, h, margin);
  expectText(chart, {"0", Anchor::TopLeft, int16_t(left - h / 2), int16_t(bottom + 6), 0}, h,
             margin);
  expectText(chart, {"1.0", Anchor::RightEnd, int16_t(left - 7), int16_t(top - h / 2), 0}, h,
             margin);
}

INSTANTIATE_TEST_SUITE_P(Bands, AxesBandTest,
                         ::testing::Values(BandCase{35, 9}, BandCase{50, 14}, BandCase{26, 6}),
                         [](const auto& info) { return "band" + std::to_string(info.param.band); });

// A label is formatted into six bytes: longer output is cut to five characters.
TEST_F(AxesTest, LongLabelsAreCutToFiveCharacters) {
  TestDc dc;
  DrawAxes(dc, kBand, kLeft, kTop, kRight, kBottom, 1, 1234567.0f, "%1.0f", "", 1, 123456.0f,
           "%1.1f", "");
  Image chart = dc.image();
  expectText(chart, {"12345", Anchor::TopLeft, int16_t(kRight - 4), 191, 0});
  expectText(chart, {"12345", Anchor::RightEnd, 30, 16, 0});
  // Nothing of "123456.0" spills beyond the cut text on the left of the y axis.
  ReferenceText cut = reference({"12345", Anchor::RightEnd, 30, 16, 0});
  EXPECT_TRUE(sameInside(chart, cut.image, {0, 0, kLeft - 5, kTop + 20}));
}

// Only the y axis puts a plain 0.0 at the origin; the x labels all come from counting back
// from the maximum, so with a maximum of 1.0 in fifths the first one is "-0.0".
TEST_F(AxesTest, XLabelAtTheOriginComesFromTheStep) {
  TestDc dc;
  DrawAxes(dc, kBand, kLeft, kTop, kRight, kBottom, 5, 1.0f, "%1.1f", "", 5, 1.0f, "%1.1f", "");
  Image chart = dc.image();
  expectText(chart, {"-0.0", Anchor::TopLeft, 33, 191, 0});
  expectText(chart, {"0.2", Anchor::TopLeft, 71, 191, 0});
  expectText(chart, {"1.0", Anchor::TopLeft, 224, 191, 0});
  expectText(chart, {"0.0", Anchor::RightEnd, 30, 181, 0});
}

// With no division an axis keeps its line and title but gets no ticks or labels.
TEST_F(AxesTest, AxisWithoutDivisionsHasNoTicks) {
  TestDc expected;
  MoveTo(expected, kLeft, kTop);
  LineTo(expected, kLeft, kBottom);
  LineTo(expected, kRight, kBottom);
  writeText(expected, kYTitle);
  writeText(expected, kXTitle);

  for (int16_t divisions : std::initializer_list<int16_t>{0, -1}) {
    SCOPED_TRACE(divisions);
    TestDc dc;
    const int before = liveGdiObjects();
    DrawAxes(dc, kBand, kLeft, kTop, kRight, kBottom, divisions, 70.0f, "%1.0f", "Generations",
             divisions, 1.0f, "%1.1f", "Mean Fitness");
    EXPECT_EQ(liveGdiObjects(), before);
    EXPECT_TRUE(sameImage(dc.image(), expected.image()));
  }
}

TEST_F(AxesTest, LeavesTheDcWithItsOwnPenAndFont) {
  TestDc dc;
  HPEN bluePen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
  LOGFONT lf = chartFont(20, 0);
  lf.lfWeight = FW_BOLD;
  HFONT bigFont = CreateFontIndirect(&lf);
  HGDIOBJ stockPen = SelectObject(dc, bluePen);
  HGDIOBJ stockFont = SelectObject(dc, bigFont);
  ASSERT_NE(stockPen, nullptr);
  ASSERT_NE(stockFont, nullptr);
  const int before = liveGdiObjects();

  drawChartAxes(dc);

  EXPECT_EQ(liveGdiObjects(), before) << "both fonts made for the axes must be deleted";
  // The axes are drawn with the black pen whatever the DC held.
  EXPECT_EQ(dc.image().at(kLeft, 100), kBlack);
  EXPECT_EQ(SelectObject(dc, stockPen), bluePen);
  EXPECT_EQ(SelectObject(dc, stockFont), bigFont);
  EXPECT_TRUE(DeleteObject(bluePen));
  EXPECT_TRUE(DeleteObject(bigFont));
}

TEST_F(AxesTest, LeavesTheObjectCountAsItFoundIt) {
  TestDc dc;
  const int before = liveGdiObjects();
  for (int i = 0; i < 3; ++i) {
    drawChartAxes(dc);
    EXPECT_EQ(liveGdiObjects(), before) << "after call " << i + 1;
  }
}

// A DC that is not (or no longer) there takes nothing, and nothing is left behind.
TEST_F(AxesTest, WithoutAUsableDcNothingLeaks) {
  HDC stale = tavrin::testing::CreateTestDc(10, 10, RGB(255, 255, 255));
  tavrin::testing::DeleteTestDc(stale);
  const int before = liveGdiObjects();
  for (HDC dc : {HDC(nullptr), stale}) {
    drawChartAxes(dc);
    EXPECT_EQ(liveGdiObjects(), before);
  }
}

}  // namespace
