// Helpers shared by the chart tests: offscreen DCs, reference text, pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "rects.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace chart_test {

using tavrin::testing::holds;
using tavrin::testing::Image;
using tavrin::testing::inflated;
using tavrin::testing::united;
using tavrin::testing::whole;

inline constexpr uint32_t kWhite = tavrin::testing::rgb(255, 255, 255);
inline constexpr uint32_t kBlack = tavrin::testing::rgb(0, 0, 0);
inline constexpr uint32_t kRed = tavrin::testing::rgb(255, 0, 0);

// The chart control and the plot rectangle inside it.
inline constexpr int16_t kChartWidth = 256;
inline constexpr int16_t kChartHeight = 220;
inline constexpr int16_t kLeft = 37;
inline constexpr int16_t kTop = 20;
inline constexpr int16_t kRight = 228;
inline constexpr int16_t kBottom = 185;

// An offscreen white DC that goes away with the scope.
class TestDc {
 public:
  TestDc(int16_t width = kChartWidth, int16_t height = kChartHeight)
      : dc_(tavrin::testing::CreateTestDc(width, height, RGB(255, 255, 255))) {}
  ~TestDc() { tavrin::testing::DeleteTestDc(dc_); }
  TestDc(const TestDc&) = delete;
  TestDc& operator=(const TestDc&) = delete;
  HDC get() const { return dc_; }
  operator HDC() const { return dc_; }
  Image image() const { return tavrin::testing::TestDcImage(dc_); }

 private:
  HDC dc_;
};

// The description every chart text is drawn with.
inline LOGFONT chartFont(int16_t height, int16_t escapement) {
  LOGFONT font;
  std::memset(&font, 0, sizeof font);
  font.lfHeight = int16_t(-height);
  font.lfWeight = FW_NORMAL;
  font.lfEscapement = escapement;
  std::strcpy(font.lfFaceName, "Arial");
  return font;
}

// Bounding box of the pixels inside `within` that differ from `background`.
inline RECT inkBox(const Image& image, const RECT& within, uint32_t background = kWhite) {
  return tavrin::testing::inkBox(image, within, background);
}

// Compares two images over a box and names the first pixel that differs.
inline ::testing::AssertionResult sameInside(const Image& actual, const Image& expected,
                                             const RECT& box) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "sizes differ: " << actual.width << "x" << actual.height
                                         << " against " << expected.width << "x" << expected.height;
  int differing = 0;
  std::ostringstream first;
  const int top = std::max<int>(box.top, 0), bottom = std::min<int>(box.bottom, expected.height);
  const int left = std::max<int>(box.left, 0), right = std::min<int>(box.right, expected.width);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (actual.at(x, y) != expected.at(x, y)) {
        if (differing++ == 0)
          first << std::hex << "first at (" << std::dec << x << ", " << y << "): 0x" << std::hex
                << actual.at(x, y) << " instead of 0x" << expected.at(x, y);
      }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixels differ inside " << box << ", " << first.str();
}

inline ::testing::AssertionResult sameImage(const Image& actual, const Image& expected) {
  return sameInside(actual, expected, whole(expected));
}

inline int countColour(const Image& image, uint32_t colour) {
  int n = 0;
  for (uint32_t p : image.pixels) n += p == colour;
  return n;
}

// One text as DrawAxes should leave it: written alone at (x, y) into a white DC of the
// chart's size with the chart font, and the cell it occupies according to the measured
// extent (for the rotated font the cell runs down and to the left of the reference point).
struct ReferenceText {
  Image image;
  RECT cell{};
  int16_t width = 0;   // measured
  int16_t height = 0;  // measured
};

inline ReferenceText referenceText(const std::string& text, int16_t x, int16_t y,
                                   int16_t fontHeight, int16_t escapement,
                                   int16_t dcWidth = kChartWidth, int16_t dcHeight = kChartHeight) {
  TestDc dc(dcWidth, dcHeight);
  LOGFONT lf = chartFont(fontHeight, escapement);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ previous = SelectObject(dc, font);
  DWORD extent = GetTextExtent(dc, text.c_str(), int16_t(text.size()));
  ReferenceText ref;
  ref.width = int16_t(LOWORD(extent));
  ref.height = int16_t(HIWORD(extent));
  TextOut(dc, x, y, text.c_str(), int16_t(text.size()));
  SelectObject(dc, previous);
  DeleteObject(font);
  ref.image = dc.image();
  if (escapement == 2700)
    ref.cell = {int16_t(x - ref.height), y, x, int16_t(y + ref.width)};
  else
    ref.cell = {x, y, int16_t(x + ref.width), int16_t(y + ref.height)};
  return ref;
}

// Width and height of a text in the chart font, without drawing it.
inline std::pair<int16_t, int16_t> measure(const std::string& text, int16_t fontHeight,
                                           int16_t escapement = 0) {
  ReferenceText ref = referenceText(text, 0, 0, fontHeight, escapement);
  return {ref.width, ref.height};
}

}  // namespace chart_test
