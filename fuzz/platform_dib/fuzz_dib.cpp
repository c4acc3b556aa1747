// Arbitrary bytes as a bitmap file held the way the program holds its picture: one
// global block from the info header on, rows after the colour table the header implies,
// painted at its own size and stretched, and turned into a palette.
#include <cstring>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin::platform;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(size));
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  static HDC dc = tavrin::testing::CreateTestDc(64, 48, RGB(0, 0, 0));
  if (p && size >= sizeof(BITMAPINFOHEADER)) {
    std::memcpy(p, data, size);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    // The colour count and row address as the program computes them, from the header as is.
    uint32_t colors = h.biClrUsed                  ? (h.biClrUsed & 0xFFFF)
                      : (h.biBitCount & 0xFF) <= 8 ? 1u << (h.biBitCount & 0xFF)
                                                   : 0;
    uint64_t offset = uint64_t(h.biSize) + 4ull * colors;
    if (offset <= size) {
      const uint8_t* bits = p + offset;
      auto* info = reinterpret_cast<const BITMAPINFO*>(p);
      int16_t w = int16_t(h.biWidth), ht = int16_t(h.biHeight);
      SetDIBitsToDevice(dc, 0, 0, w, ht, 0, 0, 0, UINT(ht), bits, info, DIB_RGB_COLORS);
      StretchDIBits(dc, 0, 0, 64, 48, 0, 0, w, ht, bits, info, DIB_RGB_COLORS, SRCCOPY);
      StretchDIBits(dc, 3, 2, 7, 5, 1, 1, int16_t(w / 3), int16_t(ht / 2), bits, info,
                    DIB_RGB_COLORS, SRCCOPY);
    }
    // The palette built in a local block of (n + 2) × 4 bytes.
    if (colors < 0x3FFE) {
      auto* lp = static_cast<LOGPALETTE*>(LocalAlloc(LMEM_ZEROINIT, UINT((colors + 2) * 4)));
      if (lp) {
        lp->palVersion = 0x300;
        lp->palNumEntries = WORD(colors);
        if (HPALETTE palette = CreatePalette(lp)) DeleteObject(palette);
        LocalFree(lp);
      }
    }
  }
  if (block) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  return 0;
}
