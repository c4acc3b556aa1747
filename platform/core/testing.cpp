// Diagnostics for tests and tools: object counts, the move-on-unlock switch and DCs
// over offscreen framebuffers.
#include "tavrin/testing.h"

#include "gdi/internal.h"
#include "kernel/kernel.h"

namespace tavrin::platform {
namespace {

// A DC that owns the framebuffer it draws into; destroying the DC frees it.
struct OffscreenDc : Dc {
  Framebuffer own;
};

}  // namespace
}  // namespace tavrin::platform

namespace tavrin::testing {

using namespace tavrin::platform;

int liveGdiObjects() { return liveGdiObjectCount(); }
int liveDcs() { return handles().count(Kind::Dc); }
int liveGlobalBlocks() { return liveGlobalBlockCount(); }
int liveLocalBlocks() { return liveLocalBlockCount(); }

void setMoveBlocksOnUnlock(bool on) { platform::setMoveBlocksOnUnlock(on); }

HDC CreateTestDc(int16_t width, int16_t height, COLORREF fill) {
  if (width <= 0 || height <= 0) return nullptr;
  auto dc = std::make_unique<OffscreenDc>();
  dc->own.resize(width, height, toPixel(fill));
  Framebuffer* fb = &dc->own;
  return registerDc(std::move(dc), fb, {0, 0}, fb->bounds(), nullptr);
}

Image TestDcImage(HDC dc) {
  Image image;
  Dc* d = dcFrom(dc);
  if (!d || !d->target) return image;
  image.width = d->target->width;
  image.height = d->target->height;
  image.pixels = d->target->pixels;
  return image;
}

void DeleteTestDc(HDC dc) {
  if (dynamic_cast<OffscreenDc*>(dcFrom(dc))) destroyDc(dc);
}

}  // namespace tavrin::testing
