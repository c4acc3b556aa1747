// DIB output: each bit depth, bottom-up source rectangles, scan bands, stretching,
// header refusal, and reads kept inside the global block a DIB lives in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin::platform;
namespace tt = tavrin::testing;

constexpr uint32_t kGrey = 0x808080;

// A DIB as it lies in a file after the file header: info header, colour table, rows.
struct TestDib {
  std::vector<uint8_t> bytes;
  size_t bitsOffset = 0;
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
  const void* bits() const { return bytes.data() + bitsOffset; }
  BITMAPINFOHEADER& header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
};

size_t strideOf(int width, int bitCount) { return (size_t(width) * bitCount + 31) / 32 * 4; }

// The colour of table entry i: distinct for every i below 256.
uint32_t tableColor(int i) {
  return tt::rgb(uint8_t(i * 37 + 5), uint8_t(255 - i), uint8_t(i * 11));
}

// `value(x, yTop)` gives a table index (or 0x00RRGGBB for 24 bits) of the pixel at
// column x, row yTop counted from the top; rows are stored bottom row first.
TestDib makeDib(int bitCount, int width, int height, const std::function<uint32_t(int, int)>& value,
                uint32_t clrUsed = 0) {
  TestDib dib;
  int colors = bitCount == 24 ? 0 : clrUsed ? int(clrUsed) : 1 << bitCount;
  size_t stride = strideOf(width, bitCount);
  dib.bitsOffset = sizeof(BITMAPINFOHEADER) + 4 * size_t(colors);
  dib.bytes.assign(dib.bitsOffset + stride * size_t(height), 0xEE);  // padding bytes too
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount);
  h.biCompression = BI_RGB;
  h.biClrUsed = clrUsed;
  std::memcpy(dib.bytes.data(), &h, sizeof h);
  for (int i = 0; i < colors; ++i) {
    uint32_t c = tableColor(i);
    uint8_t* q = dib.bytes.data() + sizeof h + 4 * size_t(i);
    q[0] = uint8_t(c);
    q[1] = uint8_t(c >> 8);
    q[2] = uint8_t(c >> 16);
    q[3] = 0;
  }
  for (int yTop = 0; yTop < height; ++yTop) {
    uint8_t* row = dib.bytes.data() + dib.bitsOffset + size_t(height - 1 - yTop) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t v = value(x, yTop);
      switch (bitCount) {
        case 1:
          row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
          break;
        case 4:
          row[x / 2] = uint8_t(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
          break;
        case 8: row[x] = uint8_t(v); break;
        default:
          row[3 * x] = uint8_t(v);
          row[3 * x + 1] = uint8_t(v >> 8);
          row[3 * x + 2] = uint8_t(v >> 16);
      }
    }
  }
  return dib;
}

// The colour makeDib's pixel shows.
uint32_t shown(int bitCount, uint32_t v) { return bitCount == 24 ? v : tableColor(int(v)); }

class Dibs : public ::testing::Test {
 protected:
  void SetUp() override { dc = createDc(&fb, {0, 0}, fb.bounds(), nullptr); }
  void TearDown() override {
    tt::setMoveBlocksOnUnlock(false);
    resetGdi();
    resetKernel();
  }
  bool untouched() const {
    for (uint32_t p : fb.pixels)
      if (p != kGrey) return false;
    return true;
  }
  Framebuffer fb{16, 12, kGrey};
  HDC dc = nullptr;
};

TEST_F(Dibs, EachDepthPaintsItsPixelsTopRowFirst) {
  for (int bitCount : {1, 4, 8, 24}) {
    SCOPED_TRACE(::testing::Message() << bitCount << " bits");
    fb.resize(16, 12, kGrey);
    int maxIndex = bitCount == 24 ? 0 : (1 << bitCount) - 1;
    // Widths 11 and 13 leave padding at the end of every row for each depth.
    for (int width : {11, 13}) {
      auto value = [&](int x, int y) -> uint32_t {
        if (bitCount == 24) return tt::rgb(uint8_t(x * 20), uint8_t(y * 40), uint8_t(x + y));
        return uint32_t((x * 3 + y * 5) % (maxIndex + 1));
      };
      TestDib dib = makeDib(bitCount, width, 5, value);
      fb.dirty = {};
      EXPECT_EQ(SetDIBitsToDevice(dc, 2, 3, int16_t(width), 5, 0, 0, 0, 5, dib.bits(), dib.info(),
                                  DIB_RGB_COLORS),
                5);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(fb.at(2 + x, 3 + y), shown(bitCount, value(x, y))) << x << "," << y;
      EXPECT_EQ(fb.at(1, 3), kGrey);
      EXPECT_EQ(fb.at(2 + width, 3), kGrey);
      EXPECT_EQ(fb.at(2, 2), kGrey);
      EXPECT_EQ(fb.at(2, 8), kGrey);
      EXPECT_EQ(fb.dirty, (Rect{2, 3, 2 + width, 8}));
    }
  }
}

TEST_F(Dibs, SourceYCountsFromTheBottomRow) {
  // A 120 × 100 picture; source rectangle (10, 20)–(110, 70) top-down is ySrc 30 bottom-up.
  Framebuffer big(100, 50, kGrey);
  HDC h = createDc(&big, {0, 0}, big.bounds(), nullptr);
  auto value = [](int x, int y) { return tt::rgb(uint8_t(x), uint8_t(y), 7); };
  TestDib dib = makeDib(24, 120, 100, value);
  EXPECT_EQ(
      SetDIBitsToDevice(h, 0, 0, 100, 50, 10, 30, 0, 100, dib.bits(), dib.info(), DIB_RGB_COLORS),
      100);
  EXPECT_EQ(big.at(0, 0), value(10, 20));
  EXPECT_EQ(big.at(99, 0), value(109, 20));
  EXPECT_EQ(big.at(0, 49), value(10, 69));
  EXPECT_EQ(big.at(37, 21), value(47, 41));
}

TEST_F(Dibs, OnlyTheScanLinesGivenArePainted) {
  auto value = [](int x, int y) { return uint32_t(x + 16 * y); };
  TestDib dib = makeDib(8, 4, 5, value);
  size_t stride = strideOf(4, 8);
  // The bits of bottom-up scan lines 2 and 3 only: top-down rows 2 and 1.
  std::vector<uint8_t> band(dib.bytes.begin() + long(dib.bitsOffset + 2 * stride),
                            dib.bytes.begin() + long(dib.bitsOffset + 4 * stride));
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 5, 0, 0, 2, 2, band.data(), dib.info(), DIB_RGB_COLORS),
            2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(fb.at(x, y), (y == 1 || y == 2) ? tableColor(int(value(x, y))) : kGrey)
          << x << "," << y;
}

TEST_F(Dibs, TheResultCountsTheScanLinesWithinTheBitmap) {
  TestDib dib = makeDib(8, 4, 5, [](int, int) { return 1u; });
  struct Case {
    UINT start, count;
    int16_t want;
  };
  for (const Case& c :
       {Case{0, 5, 5}, Case{3, 10, 2}, Case{0, 100, 5}, Case{5, 1, 0}, Case{0, 0, 0}})
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 5, 0, 0, c.start, c.count, dib.bits(), dib.info(),
                                DIB_RGB_COLORS),
              c.want)
        << c.start << "+" << c.count;
  // Painted off the DC entirely: the lines were still set.
  EXPECT_EQ(
      SetDIBitsToDevice(dc, 500, 500, 4, 5, 0, 0, 0, 5, dib.bits(), dib.info(), DIB_RGB_COLORS), 5);
}

// Run-length encoded rows are decoded only as far as they show, but the result still
// counts every scan line, and what shows is the right rows.
TEST_F(Dibs, RunsPaintPartlyOffTheDcAndCountEveryScanLine) {
  TestDib dib = makeDib(8, 4, 20, [](int, int) { return 0u; });
  std::vector<uint8_t> runs;
  for (int r = 0; r < 20; ++r)
    runs.insert(runs.end(), {4, uint8_t(r + 1), 0, 0});  // row r: index r + 1
  runs.insert(runs.end(), {0, 1});
  dib.bytes.resize(dib.bitsOffset);
  dib.bytes.insert(dib.bytes.end(), runs.begin(), runs.end());
  dib.header().biCompression = BI_RLE8;
  dib.header().biSizeImage = DWORD(runs.size());
  // 20 rows at y = −5 on a DC 12 high: rows 15 … 4 from the bottom show at y = 0 … 11.
  EXPECT_EQ(
      SetDIBitsToDevice(dc, 2, -5, 4, 20, 0, 0, 0, 20, dib.bits(), dib.info(), DIB_RGB_COLORS), 20);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(fb.at(2, y), shown(8, uint32_t(20 - (y + 5)))) << y;
    EXPECT_EQ(fb.at(5, y), shown(8, uint32_t(20 - (y + 5)))) << y;
    EXPECT_EQ(fb.at(6, y), kGrey) << y;
  }
  EXPECT_EQ(
      SetDIBitsToDevice(dc, 500, 500, 4, 20, 0, 0, 0, 20, dib.bits(), dib.info(), DIB_RGB_COLORS),
      20);
  // Stretched to half its height, every other row shows.
  EXPECT_EQ(
      StretchDIBits(dc, 8, 0, 4, 10, 0, 0, 4, 20, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
      20);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(fb.at(9, y), shown(8, uint32_t(20 - (2 * y + 1)))) << y;
}

TEST_F(Dibs, PaintingIsClippedOffsetAndReadsOnlyInsideTheBitmap) {
  Framebuffer big(10, 10, kGrey);
  HDC h = createDc(&big, {2, 2}, {2, 2, 8, 8}, nullptr);
  auto value = [](int x, int y) { return uint32_t(1 + x + 8 * y); };
  TestDib dib = makeDib(8, 6, 6, value);
  // Source rectangle reaching 3 columns left of and 4 rows above the bitmap.
  SetDIBitsToDevice(h, -3, -2, 12, 10, -3, 0, 0, 6, dib.bits(), dib.info(), DIB_RGB_COLORS);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Device (x, y) is logical (x − 2, y − 2); source column x − 2 + 3 − 3, and the top
      // 4 rows of the 10-row source rectangle lie above the bitmap.
      int sx = x - 2, sy = y - 2 + 2 - 4;
      bool drawn = x >= 2 && x < 8 && y >= 2 && y < 8 && sx >= 0 && sx < 6 && sy >= 0 && sy < 6;
      EXPECT_EQ(big.at(x, y), drawn ? tableColor(int(value(sx, sy))) : kGrey) << x << "," << y;
    }
  EXPECT_EQ(big.dirty, (Rect{2, 4, 8, 8}));
}

TEST_F(Dibs, IndicesPastAShortColourTableShowBlack) {
  TestDib dib = makeDib(
      8, 3, 1, [](int x, int) { return uint32_t(x * 3); }, 2);
  SetDIBitsToDevice(dc, 0, 0, 3, 1, 0, 0, 0, 1, dib.bits(), dib.info(), DIB_RGB_COLORS);
  EXPECT_EQ(fb.at(0, 0), tableColor(0));
  EXPECT_EQ(fb.at(1, 0), 0u);
  EXPECT_EQ(fb.at(2, 0), 0u);
}

TEST_F(Dibs, StretchingSamplesTheNearestPixel) {
  auto value = [](int x, int y) { return uint32_t(1 + x + 4 * y); };
  TestDib dib = makeDib(8, 4, 4, value);
  SetStretchBltMode(dc, COLORONCOLOR);
  // Doubling the top-left 2 × 2 (bottom-up rows 2 and 3) to 4 × 4.
  EXPECT_EQ(
      StretchDIBits(dc, 1, 1, 4, 4, 0, 2, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
      2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(fb.at(1 + x, 1 + y), tableColor(int(value(x / 2, y / 2)))) << x << "," << y;
  EXPECT_EQ(fb.at(5, 1), kGrey);
  EXPECT_EQ(fb.at(1, 5), kGrey);

  // Halving the whole 4 × 4: each destination pixel shows the source pixel under its centre.
  fb.resize(16, 12, kGrey);
  fb.dirty = {};
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 4, 4, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
      4);
  EXPECT_EQ(fb.at(0, 0), tableColor(int(value(1, 1))));
  EXPECT_EQ(fb.at(1, 0), tableColor(int(value(3, 1))));
  EXPECT_EQ(fb.at(0, 1), tableColor(int(value(1, 3))));
  EXPECT_EQ(fb.at(2, 0), kGrey);
  EXPECT_EQ(fb.dirty, (Rect{0, 0, 2, 2}));
}

TEST_F(Dibs, StretchingEachDepthAndUnevenFactors) {
  for (int bitCount : {1, 4, 8, 24}) {
    SCOPED_TRACE(::testing::Message() << bitCount << " bits");
    fb.resize(16, 12, kGrey);
    auto value = [&](int x, int y) -> uint32_t {
      return bitCount == 24 ? tt::rgb(uint8_t(x * 30), uint8_t(y * 50), 3)
                            : uint32_t((x + 2 * y) % (1 << bitCount));
    };
    TestDib dib = makeDib(bitCount, 5, 3, value);
    // 5 × 3 to 13 × 7: destination column i shows source column ⌊(2i + 1)·5 / 26⌋.
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 13, 7, 0, 0, 5, 3, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
        3);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(fb.at(x, y), shown(bitCount, value((2 * x + 1) * 5 / 26, (2 * y + 1) * 3 / 14)))
            << x << "," << y;
  }
}

TEST_F(Dibs, AnUnstretchedStretchDIBitsPaintsLikeSetDIBitsToDevice) {
  auto value = [](int x, int y) { return uint32_t((x * 7 + y) & 15); };
  TestDib dib = makeDib(4, 9, 7, value);
  StretchDIBits(dc, 1, 2, 6, 4, 2, 1, 6, 4, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
  std::vector<uint32_t> stretched = fb.pixels;
  fb.resize(16, 12, kGrey);
  SetDIBitsToDevice(dc, 1, 2, 6, 4, 2, 1, 0, 7, dib.bits(), dib.info(), DIB_RGB_COLORS);
  EXPECT_EQ(fb.pixels, stretched);
  EXPECT_FALSE(untouched());
}

TEST_F(Dibs, StretchingClipsAndSkipsSourcePixelsOutsideTheBitmap) {
  auto value = [](int x, int y) { return uint32_t(1 + x + 4 * y); };
  TestDib dib = makeDib(8, 4, 4, value);
  // Source columns −2..5 doubled: destination columns 0..3 and 12..15 have no source.
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 16, 8, -2, 0, 8, 4, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
      4);
  for (int x = 0; x < 16; ++x) {
    int sx = x / 2 - 2;
    EXPECT_EQ(fb.at(x, 0), sx >= 0 && sx < 4 ? tableColor(int(value(sx, 0))) : kGrey) << x;
  }
  EXPECT_EQ(fb.at(5, 8), kGrey);
}

TEST_F(Dibs, BadHeadersAndArgumentsAreRefusedWithoutDrawing) {
  struct Case {
    const char* what;
    std::function<void(BITMAPINFOHEADER&)> spoil;
  };
  const Case cases[] = {
      {"core header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"absurd header size", [](BITMAPINFOHEADER& h) { h.biSize = 100000; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"RLE", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
      {"32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
      {"0 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
      {"huge width", [](BITMAPINFOHEADER& h) { h.biWidth = 40000; }},
      {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
      {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -4; }},
      {"more colours than indices", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
  };
  for (const Case& c : cases) {
    TestDib dib = makeDib(8, 4, 4, [](int, int) { return 1u; });
    c.spoil(dib.header());
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits(), dib.info(), DIB_RGB_COLORS),
              0)
        << c.what;
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
        0)
        << c.what;
  }
  TestDib dib = makeDib(
      4, 4, 4, [](int, int) { return 1u; }, 17);  // 17 colours for 16 indices
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits(), dib.info(), DIB_RGB_COLORS),
            0);

  TestDib good = makeDib(8, 4, 4, [](int, int) { return 1u; });
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, good.bits(), good.info(), DIB_PAL_COLORS),
            0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, nullptr, good.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, good.bits(), nullptr, DIB_RGB_COLORS), 0);
  EXPECT_EQ(
      SetDIBitsToDevice(dc, 0, 0, -4, 4, 0, 0, 0, 4, good.bits(), good.info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(
      SetDIBitsToDevice(nullptr, 0, 0, 4, 4, 0, 0, 0, 4, good.bits(), good.info(), DIB_RGB_COLORS),
      0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, good.bits(), good.info(), DIB_RGB_COLORS,
                          0x00EE0086),
            0)
      << "SRCPAINT";
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, -8, 8, 0, 0, 4, 4, good.bits(), good.info(), DIB_RGB_COLORS, SRCCOPY),
      0);
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 0, good.bits(), good.info(), DIB_RGB_COLORS, SRCCOPY),
      0);
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 8, 8, 0, 9, 4, 4, good.bits(), good.info(), DIB_RGB_COLORS, SRCCOPY),
      0)
      << "source entirely above the bitmap";
  EXPECT_TRUE(untouched());
}

// The picture as the program holds it: one global block from the info header on.
class DibInGlobalBlock : public Dibs {
 protected:
  // Copies the first `size` bytes of `dib` into a locked block of exactly that size.
  const uint8_t* lockIn(const TestDib& dib, size_t size) {
    block = GlobalAlloc(GMEM_MOVEABLE, DWORD(size));
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    EXPECT_NE(p, nullptr);
    std::memcpy(p, dib.bytes.data(), std::min(size, dib.bytes.size()));
    return p;
  }
  int16_t paint(const uint8_t* p, size_t bitsOffset, int w, int h) {
    auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    return SetDIBitsToDevice(dc, 0, 0, int16_t(w), int16_t(h), 0, 0, 0, UINT(h), p + bitsOffset,
                             info, DIB_RGB_COLORS);
  }
  int16_t stretch(const uint8_t* p, size_t bitsOffset, int w, int h) {
    auto* info = reinterpret_cast<const BITMAPINFO*>(p);
    return StretchDIBits(dc, 0, 0, int16_t(2 * w), int16_t(2 * h), 0, 0, int16_t(w), int16_t(h),
                         p + bitsOffset, info, DIB_RGB_COLORS, SRCCOPY);
  }
  HGLOBAL block = nullptr;
};

TEST_F(DibInGlobalBlock, AWholePicturePaints) {
  TestDib dib = makeDib(8, 5, 4, [](int x, int y) { return uint32_t(x + y); });
  const uint8_t* p = lockIn(dib, dib.bytes.size());
  EXPECT_EQ(paint(p, dib.bitsOffset, 5, 4), 4);
  EXPECT_EQ(fb.at(4, 3), tableColor(7));
  EXPECT_EQ(stretch(p, dib.bitsOffset, 5, 4), 4);
}

TEST_F(DibInGlobalBlock, RowsReachingPastTheBlockAreRefused) {
  TestDib dib = makeDib(8, 5, 4, [](int, int) { return 3u; });
  const uint8_t* p = lockIn(dib, dib.bytes.size() - 1);  // the last padding byte is missing
  EXPECT_EQ(paint(p, dib.bitsOffset, 5, 4), 0);
  EXPECT_EQ(stretch(p, dib.bitsOffset, 5, 4), 0);
  EXPECT_TRUE(untouched());
}

TEST_F(DibInGlobalBlock, AColourTableReachingPastTheBlockIsRefused) {
  // 16 colours announced; the block holds the header and 4 entries only.
  TestDib dib = makeDib(
      8, 2, 2, [](int, int) { return 1u; }, 16);
  const uint8_t* p = lockIn(dib, sizeof(BITMAPINFOHEADER) + 4 * 4);
  auto* info = reinterpret_cast<const BITMAPINFO*>(p);
  std::vector<uint8_t> rows(8, 1);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, rows.data(), info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, rows.data(), info, DIB_RGB_COLORS, SRCCOPY),
            0);
  EXPECT_TRUE(untouched());
}

TEST_F(DibInGlobalBlock, AHeaderLongerThanTheBlockIsRefused) {
  TestDib dib = makeDib(24, 2, 2, [](int, int) { return 0xFFFFFFu; });
  dib.header().biSize = 1000;  // plausible, but the block ends long before
  const uint8_t* p = lockIn(dib, dib.bytes.size());
  EXPECT_EQ(paint(p, dib.bitsOffset, 2, 2), 0);
  HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE, 20);  // not even a whole info header
  auto* q = static_cast<uint8_t*>(GlobalLock(tiny));
  std::memcpy(q, dib.bytes.data(), 20);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, p + dib.bitsOffset,
                              reinterpret_cast<const BITMAPINFO*>(q), DIB_RGB_COLORS),
            0);
  EXPECT_TRUE(untouched());
}

TEST_F(DibInGlobalBlock, AnAdvisoryTableOfA24BitDibMustAlsoFit) {
  TestDib dib = makeDib(24, 2, 2, [](int, int) { return 0x00FF00u; });
  // 100 advisory entries announced but absent: rows placed after them would lie past the end.
  dib.header().biClrUsed = 100;
  const uint8_t* p = lockIn(dib, dib.bytes.size());
  EXPECT_EQ(paint(p, dib.bitsOffset, 2, 2), 0);
  EXPECT_TRUE(untouched());
  dib.header().biClrUsed = 0;
  std::memcpy(const_cast<uint8_t*>(p), dib.bytes.data(), sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(paint(p, dib.bitsOffset, 2, 2), 2);
}

// A program paints the same picture again and again, so the layer may keep it converted;
// what shows must still follow every change to the rows, the colours, the header and the
// block, however often the picture was painted before.
TEST_F(DibInGlobalBlock, RepaintsShowEveryChangeToThePicture) {
  constexpr int kWidth = 13, kHeight = 5;
  struct Case {
    const char* change;
    std::function<uint8_t*(uint8_t* block, size_t bitsOffset)> apply;  // the block from then on
  };
  const Case cases[] = {
      {"one pixel",
       [](uint8_t* p, size_t bits) {
         p[bits + 3] ^= 1;
         return p;
       }},
      {"the last pixel",
       [](uint8_t* p, size_t bits) {
         p[bits + 4 * 16 + kWidth - 1] ^= 1;
         return p;
       }},
      {"one colour-table entry",
       [](uint8_t* p, size_t) {
         p[sizeof(BITMAPINFOHEADER) + 4 * 7 + 1] ^= 0x40;
         return p;
       }},
      {"the colour count",
       [](uint8_t* p, size_t) {
         reinterpret_cast<BITMAPINFOHEADER*>(p)->biClrUsed = 6;  // indices from 6 on show black
         return p;
       }},
      {"the block moved and a pixel changed",
       [this](uint8_t*, size_t bits) {
         tt::setMoveBlocksOnUnlock(true);
         GlobalUnlock(block);
         auto* moved = static_cast<uint8_t*>(GlobalLock(block));
         moved[bits + 20] ^= 2;
         return moved;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TestDib dib = makeDib(8, kWidth, kHeight, [](int x, int y) { return uint32_t(x + 3 * y); });
    uint8_t* p = const_cast<uint8_t*>(lockIn(dib, dib.bytes.size()));
    // The colour the block's bytes give the pixel at column x, row y from the top.
    auto colorAt = [&](const uint8_t* q, int x, int y) {
      const auto& h = *reinterpret_cast<const BITMAPINFOHEADER*>(q);
      uint32_t colors = h.biClrUsed ? h.biClrUsed : 256;
      uint8_t index = q[dib.bitsOffset + size_t(kHeight - 1 - y) * strideOf(kWidth, 8) + size_t(x)];
      const uint8_t* e = q + sizeof(BITMAPINFOHEADER) + 4 * size_t(index);
      return index < colors ? tt::rgb(e[2], e[1], e[0]) : 0u;
    };
    auto paintAndCheck = [&](const uint8_t* q) {
      fb.resize(16, 12, kGrey);
      ASSERT_EQ(paint(q, dib.bitsOffset, kWidth, kHeight), kHeight);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(fb.at(x, y), colorAt(q, x, y)) << x << "," << y;
      // A part from the middle, elsewhere, as an unstretched StretchDIBits paints it:
      // columns 4..8 of the rows 1..3 from the bottom.
      fb.resize(16, 12, kGrey);
      ASSERT_EQ(StretchDIBits(dc, 2, 1, 5, 3, 4, 1, 5, 3, q + dib.bitsOffset,
                              reinterpret_cast<const BITMAPINFO*>(q), DIB_RGB_COLORS, SRCCOPY),
                3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
          ASSERT_EQ(fb.at(2 + x, 1 + y), colorAt(q, 4 + x, 1 + y)) << x << "," << y;
    };
    for (int i = 0; i < 3; ++i) paintAndCheck(p);
    p = c.apply(p, dib.bitsOffset);
    for (int i = 0; i < 2; ++i) paintAndCheck(p);
    GlobalUnlock(block);
    GlobalFree(block);
    tt::setMoveBlocksOnUnlock(false);
  }
}

// Repaints of a picture as wide as the framebuffer: whole rows, all or some of them, at
// any height, into pixels of the framebuffer's own or lent ones whose rows are longer.
TEST_F(DibInGlobalBlock, RepaintsOfWholeRowsShowThePictureAndNothingElse) {
  constexpr int kWidth = 13, kHeight = 5, kFbHeight = 12, kLentStride = 17;
  constexpr uint32_t kBetweenRows = 0xABCDEF;
  TestDib dib = makeDib(8, kWidth, kHeight, [](int x, int y) { return uint32_t(x * 7 + 3 * y); });
  const uint8_t* p = lockIn(dib, dib.bytes.size());
  const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
  struct Paint {
    const char* what;
    int y, height, sourceY;  // device row, rows, first source row from the bottom
  };
  const Paint paints[] = {
      {"all of it at the top", 0, kHeight, 0},
      {"all of it lower down", 4, kHeight, 0},
      {"the middle rows", 2, 3, 1},
      {"cut by the framebuffer's bottom", 9, kHeight, 0},
  };
  for (bool lend : {false, true}) {
    for (const Paint& c : paints) {
      SCOPED_TRACE(::testing::Message() << c.what << (lend ? ", lent pixels" : ""));
      std::vector<uint32_t> lender(size_t(kLentStride) * kFbHeight, kBetweenRows);
      Framebuffer target(kWidth, kFbHeight, kGrey);
      if (lend) target.lend(lender.data(), kLentStride, kWidth, kFbHeight, kGrey);
      HDC d = createDc(&target, {0, 0}, target.bounds(), nullptr);
      // The first paint converts, the later ones may use what was kept.
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(
            SetDIBitsToDevice(d, 0, int16_t(c.y), kWidth, int16_t(c.height), 0, int16_t(c.sourceY),
                              0, kHeight, p + dib.bitsOffset, info, DIB_RGB_COLORS),
            kHeight);
        for (int y = 0; y < kFbHeight; ++y) {
          const int k = y - c.y;  // device row k of the paint shows source row from the top:
          const int fromTop = kHeight - 1 - (c.sourceY + c.height - 1 - k);
          for (int x = 0; x < kWidth; ++x) {
            const uint32_t want = k >= 0 && k < c.height ? tableColor(x * 7 + 3 * fromTop) : kGrey;
            ASSERT_EQ(target.at(x, y), want) << x << "," << y;
          }
          if (lend) {
            for (int x = kWidth; x < kLentStride; ++x)
              ASSERT_EQ(lender[size_t(y) * kLentStride + size_t(x)], kBetweenRows)
                  << "between rows, " << x << "," << y;
          }
        }
        for (int y = 0; y < kFbHeight; ++y) std::fill(target.row(y), target.row(y) + kWidth, kGrey);
      }
      destroyDc(d);
    }
  }
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST_F(DibInGlobalBlock, TheBoundsFollowABlockThatMoved) {
  tt::setMoveBlocksOnUnlock(true);
  TestDib dib = makeDib(8, 5, 4, [](int x, int) { return uint32_t(x); });
  const uint8_t* first = lockIn(dib, dib.bytes.size());
  GlobalUnlock(block);  // moves: `first` is stale from here on
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  ASSERT_NE(p, first);
  EXPECT_EQ(paint(p, dib.bitsOffset, 5, 4), 4);
  EXPECT_EQ(fb.at(3, 0), tableColor(3));
}

}  // namespace
