// Helpers shared by the chart tests: offscreen DCs, reference text, pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "tavrin/testing.h"
#include "tavrin/windows.h"

// Points compare and print in test messages.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, const POINT& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

namespace chart_test {

using tavrin::testing::Image;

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

// Half-open pixel rectangle.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool containsBox(const Box& b) const {
    return b.left >= left && b.top >= top && b.right <= right && b.bottom <= bottom;
  }
  Box grown(int by) const { return grown(by, by); }
  Box grown(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  Box unite(const Box& b) const {
    if (b.empty()) return *this;
    if (empty()) return b;
    return {std::min(left, b.left), std::min(top, b.top), std::max(right, b.right),
            std::max(bottom, b.bottom)};
  }
  friend bool operator==(const Box&, const Box&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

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
inline Box inkBox(const Image& image, const Box& within, uint32_t background = kWhite) {
  Box ink{within.right, within.bottom, within.left, within.top};
  for (int y = within.top; y < within.bottom; ++y)
    for (int x = within.left; x < within.right; ++x)
      if (image.at(x, y) != background) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink.empty() ? Box{} : ink;
}

inline Box whole(const Image& image) { return {0, 0, image.width, image.height}; }

// Compares two images over a box and names the first pixel that differs.
inline ::testing::AssertionResult sameInside(const Image& actual, const Image& expected,
                                             const Box& box) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "sizes differ: " << actual.width << "x" << actual.height
                                         << " against " << expected.width << "x" << expected.height;
  int differing = 0;
  std::ostringstream first;
  const int top = std::max(box.top, 0), bottom = std::min(box.bottom, expected.height);
  const int left = std::max(box.left, 0), right = std::min(box.right, expected.width);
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
  Box cell;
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
    ref.cell = {x - ref.height, y, x, y + ref.width};
  else
    ref.cell = {x, y, x + ref.width, y + ref.height};
  return ref;
}

// Width and height of a text in the chart font, without drawing it.
inline std::pair<int16_t, int16_t> measure(const std::string& text, int16_t fontHeight,
                                           int16_t escapement = 0) {
  ReferenceText ref = referenceText(text, 0, 0, fontHeight, escapement);
  return {ref.width, ref.height};
}

}  // namespace chart_test
