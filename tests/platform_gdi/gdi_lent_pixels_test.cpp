// Drawing into pixels a backend lends (rows longer than the framebuffer is wide) gives the
// same pixels as drawing into a framebuffer of the core's own, and nothing lands between
// the rows; a copy of a lent framebuffer owns what it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi/gdi.h"
#include "tavrin/framebuffer.h"
#include "tavrin/windows.h"

namespace {

using tavrin::platform::Framebuffer;

// A stride of 47 leaves seven pixels after each row of 40, and a write that runs past the right
// edge shows up there.
constexpr int kWidth = 40, kHeight = 30, kStride = 47;
constexpr uint32_t kBetweenRows = 0xABCDEF;  // what the lender keeps past each row

// An 8-bit DIB of 8 x 6 with a grey ramp, for the DIB calls.
std::vector<uint8_t> smallDib() {
  // Header, 256 four-byte palette entries, then one byte per pixel. DIB rows are padded to four
  // bytes, and a width of 8 needs no padding.
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * 4 + 8 * 6);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 8;
  h.biHeight = 6;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biCompression = BI_RGB;
  std::memcpy(dib.data(), &h, sizeof h);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) dib[sizeof h + 4 * i + c] = uint8_t(i);
  // The largest value is 47 * 5 = 235, so no index wraps.
  for (int i = 0; i < 8 * 6; ++i) dib[sizeof h + 256 * 4 + i] = uint8_t(i * 5);
  return dib;
}

// A plain function pointer takes only lambdas without captures; each drawing runs once per
// framebuffer and has to do the same both times.
struct Drawing {
  const char* what;
  void (*draw)(HDC dc);
};

const Drawing kDrawings[] = {
    {"FillRect over the edge",
     [](HDC dc) {
       // The right edge of 45 is past the width of 40 but within the stride of 47, so a fill
       // clipped to the stride would spoil the gap.
       RECT r{-3, 4, 45, 9};
       HBRUSH b = CreateSolidBrush(RGB(200, 10, 10));
       FillRect(dc, &r, b);
       DeleteObject(b);
     }},
    {"a wide pen's lines",
     [](HDC dc) {
       HPEN p = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
       HGDIOBJ old = SelectObject(dc, p);
       MoveTo(dc, 0, 0);
       LineTo(dc, 39, 29);
       LineTo(dc, 39, 0);
       SelectObject(dc, old);
       DeleteObject(p);
     }},
    {"a rectangle", [](HDC dc) { Rectangle(dc, 5, 5, 35, 25); }},
    {"text", [](HDC dc) { TextOut(dc, 1, 2, "Tavrin", 6); }},
    {"single pixels at the ends of rows",
     [](HDC dc) {
       for (int y = 0; y < kHeight; ++y) SetPixel(dc, kWidth - 1, int16_t(y), RGB(1, 2, 3));
     }},
    {"a DIB, as it is and stretched",
     [](HDC dc) {
       // Static, so both runs read the same bytes.
       static const std::vector<uint8_t> dib = smallDib();
       const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
       const uint8_t* bits = dib.data() + sizeof(BITMAPINFOHEADER) + 256 * 4;
       // An 8 x 6 image at (34, 26) would reach column 41 and row 31, so the right and bottom
       // edges both cut it.
       SetDIBitsToDevice(dc, 34, 26, 8, 6, 0, 0, 0, 6, bits, info, DIB_RGB_COLORS);
       StretchDIBits(dc, 0, 10, 30, 15, 0, 0, 8, 6, bits, info, DIB_RGB_COLORS, SRCCOPY);
     }},
};

TEST(GdiLentPixels, DrawTheSameAsOwnedOnesAndStayInsideTheRows) {
  for (const Drawing& d : kDrawings) {
    SCOPED_TRACE(d.what);
    Framebuffer owned(kWidth, kHeight, 0xFFFFFF);
    // The whole buffer starts with the marker; lend() then paints only the visible part of each
    // row white, matching the owned framebuffer.
    std::vector<uint32_t> lender(size_t(kStride) * kHeight, kBetweenRows);
    Framebuffer lent;
    lent.lend(lender.data(), kStride, kWidth, kHeight, 0xFFFFFF);
    ASSERT_TRUE(lent.lent());
    for (Framebuffer* fb : {&owned, &lent}) {
      HDC dc = tavrin::platform::createDc(fb, {0, 0}, fb->bounds(), nullptr);
      d.draw(dc);
      tavrin::platform::destroyDc(dc);
    }
    // Without this check, two untouched framebuffers would compare equal and the case would prove
    // nothing.
    ASSERT_FALSE(owned.dirty.empty()) << "the drawing drew nothing";
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(lender[size_t(y) * kStride + size_t(x)], owned.at(x, y))
            << "(" << x << ", " << y << ")";
      for (int x = kWidth; x < kStride; ++x)
        ASSERT_EQ(lender[size_t(y) * kStride + size_t(x)], kBetweenRows)
            << "between rows, (" << x << ", " << y << ")";
    }
    EXPECT_EQ(lent.dirty, owned.dirty);
  }
}

TEST(GdiLentPixels, ACopyOwnsItsPixelsAndAResizeEndsTheLending) {
  std::vector<uint32_t> lender(size_t(kStride) * kHeight, kBetweenRows);
  Framebuffer lent;
  lent.lend(lender.data(), kStride, kWidth, kHeight, 0x123456);
  lent.row(3)[4] = 0x00FF00;
  // The copy packs its rows: pixel (4, 3) is at index 3 * 47 + 4 = 145 in the lender's buffer, but
  // at 3 * 40 + 4 = 124 here.
  Framebuffer copy = lent;
  EXPECT_FALSE(copy.lent());
  EXPECT_EQ(copy.stride(), size_t(kWidth));
  EXPECT_EQ(copy.at(4, 3), 0x00FF00u);
  EXPECT_EQ(copy.at(kWidth - 1, kHeight - 1), 0x123456u);
  copy.row(3)[4] = 0;
  EXPECT_EQ(lender[3 * kStride + 4], 0x00FF00u) << "the copy wrote into the lender's pixels";
  // Assignment over a framebuffer that already has pixels must also yield owned storage, resized
  // to 40 x 30.
  Framebuffer assigned(2, 2);
  assigned = lent;
  EXPECT_FALSE(assigned.lent());
  EXPECT_EQ(assigned.pixels.size(), size_t(kWidth) * kHeight);
  // Moving, unlike copying, hands the lending over: the new object draws into the lender's pixels
  // and the source no longer does.
  Framebuffer moved = std::move(lent);
  EXPECT_TRUE(moved.lent());
  EXPECT_FALSE(lent.lent());  // NOLINT(bugprone-use-after-move): what a move leaves
  moved.resize(3, 3, 0xFFFFFF);
  EXPECT_FALSE(moved.lent());
  // After the resize this write goes to the framebuffer's own storage, so the lender's first pixel
  // keeps the 0x123456 that lend() filled in.
  moved.row(0)[0] = 0;
  EXPECT_EQ(lender[0], 0x123456u) << "a resized framebuffer drew into the old pixels";
}

}  // namespace
