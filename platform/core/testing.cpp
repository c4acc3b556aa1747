// What tests and tools see of the layer: windows, timers, object counts, the
// move-on-unlock switch, DCs over offscreen framebuffers, and the queue driven by hand.
#include "tavrin/testing.h"

#include "gdi/gdi.h"
#include "gdi/internal.h"
#include "kernel/kernel.h"
#include "user/user.h"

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
int liveWindows() { return handles().count(Kind::Window); }

// The qualified name matters: without it this function would find itself and recurse without end.
// The same holds for nextTimerDue and presentAll below.
void setMoveBlocksOnUnlock(bool on) { platform::setMoveBlocksOnUnlock(on); }

HDC CreateTestDc(int16_t width, int16_t height, COLORREF fill) {
  if (width <= 0 || height <= 0) return nullptr;
  auto dc = std::make_unique<OffscreenDc>();
  dc->own.resize(width, height, toPixel(fill));
  // Taken before the DC is moved into registerDc. Moving the unique_ptr leaves the object where it
  // is, so the pointer stays good for as long as the DC lives.
  Framebuffer* fb = &dc->own;
  return registerDc(std::move(dc), fb, {0, 0}, fb->bounds(), nullptr);
}

// Returns a copy, so later drawing does not alter it; an unknown DC or one without a target gives
// a default Image.
Image TestDcImage(HDC dc) {
  Image image;
  Dc* d = dcFrom(dc);
  if (!d || !d->target) return image;
  image = *d->target;
  image.dirty = {};
  return image;
}

void DeleteTestDc(HDC dc) {
  // Only DCs made by CreateTestDc pass the cast; for others, or a null result, nothing is
  // destroyed.
  if (dynamic_cast<OffscreenDc*>(dcFrom(dc))) destroyDc(dc);
}

std::vector<HWND> windows() { return allWindows(); }

std::optional<WindowInfo> describe(HWND h) {
  Window* w = window(h);
  if (!w) return std::nullopt;
  WindowInfo info;
  info.className = w->cls->name;
  info.text = w->text;
  // Parent and id are reported for child windows only; others get null and 0.
  info.parent = w->isChild() ? w->parent : nullptr;
  info.id = int16_t(w->isChild() ? w->id : 0);
  RECT r{};
  GetWindowRect(h, &r);
  info.screen = Rect::from(r);
  info.visible = visibleOnScreen(w);
  if (Rect c = captionRect(w); !c.empty() && !w->isChild())
    info.caption = c.offset(w->rect.left, w->rect.top);
  info.shown = isVisibleOnScreen(w);
  info.enabled = isEnabledWithAncestors(w);
  info.focused = GetFocus() == h;
  info.active = GetActiveWindow() == h;
  if (Window* top = topLevelOf(w)) info.surface = top->surface;
  return info;
}

std::vector<TimerInfo> timers() {
  std::vector<TimerInfo> all;
  for (const Timer& t : user().timers) {
    Window* w = window(t.window);
    // A timer whose window is no longer found is still listed, with its system flag false.
    all.push_back({t.window, t.id, t.due, w && w->cls->system});
  }
  return all;
}

std::optional<uint32_t> nextTimerDue() { return platform::nextTimerDue(); }

bool dispatchOne() { return dispatchOnePending(); }

void presentAll() { platform::presentAll(); }

// The kernel goes last because it frees every global and local block, which must not happen while
// the earlier steps could still use one.
void resetLayer() {
  resetUser();
  resetGdi();
  resetKernel();
}

}  // namespace tavrin::testing
