// The text calls through the public API only, as the chart and the shell use them: the
// stock System font of a fresh DC, fonts created and deleted around text, object counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tavrin/testing.h"
#include "tavrin/windows.h"

using namespace tavrin::testing;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

// Bounding box of the pixels in [x0, x1) × [y0, y1) that are not white.
Box ink(const Image& im, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = im.width;
  if (y1 < 0) y1 = im.height;
  Box b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (im.at(x, y) != kWhite) {
        b.left = std::min(b.left, x), b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

LOGFONT arial(int16_t height, int16_t escapement) {
  LOGFONT lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfEscapement = escapement;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

TEST(TextApi, AFreshDcWritesInTheSystemFont) {
  HDC dc = CreateTestDc(100, 40, RGB(255, 255, 255));
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 13);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_EQ(HIWORD(GetTextExtent(dc, "Plot", 4)), 16);
  // The stock font selected by hand is the same font.
  DWORD before = GetTextExtent(dc, "Please Wait", 11);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetTextExtent(dc, "Please Wait", 11), before);
  DeleteTestDc(dc);
}

// The chart's axis texts, in the order it writes them, with the values it uses.
TEST(TextApi, ChartLabelsLandWhereTheChartPutsThemAndLeakNothing) {
  const int objects = liveGdiObjects();
  HDC dc = CreateTestDc(256, 220, RGB(255, 255, 255));
  const HGDIOBJ stockFont = GetStockObject(SYSTEM_FONT);
  const int band = 35, left = 37, top = 20, right = 228, bottom = 185, h = (band - 8) / 3;

  LOGFONT lf = arial(int16_t(-h), 2700);
  HFONT rotated = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, rotated);
  EXPECT_EQ(oldFont, stockFont);
  SetTextJustification(dc, 0, 0);
  DWORD yTitle = GetTextExtent(dc, "Mean Fitness", 12);
  const int th = HIWORD(yTitle), tw = LOWORD(yTitle);
  EXPECT_TRUE(TextOut(dc, int16_t(th + 2), int16_t(top + band), "Mean Fitness", 12));

  lf.lfEscapement = 0;
  HFONT upright = CreateFontIndirect(&lf);
  EXPECT_TRUE(DeleteObject(SelectObject(dc, upright)));
  SetTextJustification(dc, 0, 0);
  DWORD xTitle = GetTextExtent(dc, "Generations", 11);
  EXPECT_TRUE(TextOut(dc, int16_t(right - LOWORD(xTitle)), int16_t(bottom + band - h - h / 2),
                      "Generations", 11));
  const int xs[] = {37, 75, 113, 152, 190, 228};
  const char* xLabels[] = {"0", "14", "28", "42", "56", "70"};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(TextOut(dc, int16_t(xs[i] - h / 2), int16_t(bottom + 6), xLabels[i],
                        int16_t(std::strlen(xLabels[i]))));
  const int ys[] = {185, 152, 119, 86, 53, 20};
  int yLabelRight[6];
  for (int i = 0; i < 6; ++i) {
    char label[6];
    std::snprintf(label, sizeof label, "%1.1f", i * 0.2);
    SetTextJustification(dc, 0, 0);
    DWORD e = GetTextExtent(dc, label, int16_t(std::strlen(label)));
    yLabelRight[i] = left - 7;
    EXPECT_TRUE(TextOut(dc, int16_t(left - LOWORD(e) - 7), int16_t(ys[i] - h / 2), label,
                        int16_t(std::strlen(label))));
  }
  EXPECT_TRUE(DeleteObject(SelectObject(dc, oldFont)));
  EXPECT_EQ(liveGdiObjects(), objects + 0) << "both fonts deleted, nothing else made";

  Image im = TestDcImage(dc);
  EXPECT_EQ(th, 10);
  // The y title fills the strip x ∈ [2, 12) from y = 55 down, for its width.
  Box t = ink(im, 0, 0, 14, 220);  // the y labels start further right
  EXPECT_GE(t.left, 2);
  EXPECT_LE(t.right, 12);
  EXPECT_GE(t.top, 55);
  EXPECT_LE(t.bottom, 55 + tw + 1);
  EXPECT_GT(t.bottom - t.top, tw - 4);
  // The x title ends at the axis' right end, its top at y = 207.
  Box g = ink(im, 120, 205, 256, 220);
  EXPECT_LE(g.right, right);
  EXPECT_GE(g.right, right - 2);
  EXPECT_GE(g.top, 207);
  // x labels: top-left at (x − 4, 191); y labels end 7 pixels left of the axis.
  for (int i = 0; i < 6; ++i) {
    Box b = ink(im, xs[i] - 4, 191, xs[i] + 14, 201);
    ASSERT_FALSE(b.empty()) << xLabels[i];
    EXPECT_LE(b.left, xs[i] - 4 + 2) << xLabels[i];
    Box y = ink(im, 14, ys[i] - 4, left - 6, ys[i] + 6);
    ASSERT_FALSE(y.empty()) << i;
    EXPECT_LE(y.right, yLabelRight[i]) << i;
    EXPECT_GE(y.right, yLabelRight[i] - 2) << i;
  }
  DeleteTestDc(dc);
}

TEST(TextApi, TextCallsMakeNoObjects) {
  HDC dc = CreateTestDc(256, 220, RGB(255, 255, 255));
  const int objects = liveGdiObjects(), dcs = liveDcs();
  RECT client{0, 0, 256, 220};
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 20; ++i) {
    DrawText(dc, "Please Wait", -1, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    TextOut(dc, 0, 0, "Mean Fitness", 12);
    GetTextExtent(dc, "Generations", 11);
    SetTextJustification(dc, 0, 0);
  }
  EXPECT_EQ(liveGdiObjects(), objects);
  EXPECT_EQ(liveDcs(), dcs);
  // "Please Wait" sits in the middle of the chart.
  Box b = ink(TestDcImage(dc), 0, 40, 256, 220);  // below the TextOut
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR((b.left + b.right) / 2.0, 128, 2);
  EXPECT_NEAR((b.top + b.bottom) / 2.0, 110, 3);
  DeleteTestDc(dc);
}

TEST(TextApi, ADeletedFontIsNoLongerUsed) {
  HDC dc = CreateTestDc(100, 40, RGB(255, 255, 255));
  LOGFONT lf = arial(-30, 0);
  HFONT big = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, big);
  EXPECT_EQ(HIWORD(GetTextExtent(dc, "x", 1)), 27 + 6);
  EXPECT_FALSE(DeleteObject(big)) << "selected objects are not deleted";
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(big));
  EXPECT_EQ(SelectObject(dc, big), nullptr);
  EXPECT_EQ(HIWORD(GetTextExtent(dc, "x", 1)), 16);
  DeleteTestDc(dc);
}

}  // namespace
