// Diagnostics for tests and tools: object counts, offscreen DCs, images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavrin/windows.h"

namespace tavrin::testing {

// Pixels 0x00RRGGBB, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// Live objects of the layer: pens, brushes, fonts and palettes (stock ones excluded),
// device contexts, global blocks, windows.
int liveGdiObjects();
int liveDcs();
int liveGlobalBlocks();
int liveLocalBlocks();
int liveWindows();

// When on, every movable global block moves to a fresh address each time it is fully
// unlocked, and the old memory is freed, so a pointer kept past GlobalUnlock is caught.
void setMoveBlocksOnUnlock(bool on);

// A DC over an offscreen framebuffer of its own, width × height, filled with `fill`
// (null for a size below 1). TestDcImage copies the whole framebuffer of any DC;
// DeleteTestDc destroys only DCs made by CreateTestDc.
HDC CreateTestDc(int16_t width, int16_t height, COLORREF fill);
Image TestDcImage(HDC dc);
void DeleteTestDc(HDC dc);

// Names the font files text is drawn with (resolved paths, sizes and hashes for "Arial"
// and "System") and the FreeType version: golden pictures skip when it differs from theirs.
std::string fontFingerprint();

}  // namespace tavrin::testing
