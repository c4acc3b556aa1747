// Painting: update rectangles, BeginPaint and window DCs, the frame and caption the
// layer draws itself, and presenting framebuffers to the backend.
#include <algorithm>

#include "gdi/gdi.h"
#include "user/user.h"

namespace tavrin::platform {

namespace {

constexpr uint32_t kFramePixel = 0x000000;
constexpr uint32_t kActiveCaptionPixel = 0x000080;
constexpr uint32_t kInactiveCaptionPixel = 0xFFFFFF;

// What remains of `a` once `b` is taken away, as one rectangle: the bounding box of the rest.
Rect subtract(const Rect& a, const Rect& b) {
  Rect i = a.intersect(b);
  if (i.empty()) return a;
  if (i == a) return {};
  Rect r = a;
  if (i.left == a.left && i.right == a.right) {
    if (i.top == a.top)
      r.top = i.bottom;
    else if (i.bottom == a.bottom)
      r.bottom = i.top;
  } else if (i.top == a.top && i.bottom == a.bottom) {
    if (i.left == a.left)
      r.left = i.right;
    else if (i.right == a.right)
      r.right = i.left;
  }
  return r;
}

void fill(Framebuffer& fb, const Rect& r, uint32_t pixel) {
  Rect c = r.intersect(fb.bounds());
  for (int y = c.top; y < c.bottom; ++y) std::fill(fb.row(y) + c.left, fb.row(y) + c.right, pixel);
  fb.markDirty(c);
}

Rect dcClip(const UserState::WindowDc& d, const Window* w) {
  Rect clip = visibleClientInTop(w);
  if (d.paint) {
    Point o = clientOriginInTop(w);
    clip = clip.intersect(d.paintRect.offset(o.x, o.y));
  }
  return clip;
}

HDC windowDc(Window* w, bool paint, const Rect& paintRect) {
  Window* top = topLevelOf(w);
  UserState::WindowDc d;
  d.window = handleOf(w);
  d.paint = paint;
  d.paintRect = paintRect;
  d.dc = createDc(top->framebuffer.get(), clientOriginInTop(w), dcClip(d, w), d.window);
  if (d.dc) user().dcs.push_back(d);
  return d.dc;
}

// Forgets a window DC. What it drew is already marked in its framebuffer, which is all
// the backend is shown next time: a tick that adds one segment presents that segment.
bool dropDc(HDC dc, HWND h, bool paint) {
  auto& dcs = user().dcs;
  auto it = std::find_if(dcs.begin(), dcs.end(), [&](const UserState::WindowDc& d) {
    return d.dc == dc && d.window == h && d.paint == paint;
  });
  if (it == dcs.end()) return false;
  if (lookup<Dc>(dc)) destroyDc(dc);
  dcs.erase(it);
  return true;
}

void paintTree(HWND h) {
  Window* w = window(h);
  if (!w || !isVisibleOnScreen(w)) return;
  if (w->ncDirty) drawFrame(w);
  if (!w->update.empty()) {
    sendMessage(w, WM_PAINT, 0, 0);
    if (!(w = window(h))) return;
  }
  std::vector<HWND> children = w->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) paintTree(*it);
}

Window* findPaint(HWND h) {
  Window* w = window(h);
  if (!w || !(w->style & WS_VISIBLE) || w->destroying) return nullptr;
  if (w->ncDirty) drawFrame(w);
  if (!w->update.empty()) return w;
  std::vector<HWND> children = w->children;
  // Bottom child first, so that the one on top is painted last.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Window* found = findPaint(*it)) return found;
  return nullptr;
}

}  // namespace

// The window rectangle in framebuffer pixels, cut to every ancestor's client area.
Rect visibleWindowInTop(const Window* w) {
  Point o = windowOriginInTop(w);
  Rect r{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
  for (const Window* p = w->isChild() ? window(w->parent) : nullptr; p;
       p = p->isChild() ? window(p->parent) : nullptr) {
    Point po = clientOriginInTop(p);
    Rect pc = clientRectInWindow(p);
    r = r.intersect({po.x, po.y, po.x + pc.width(), po.y + pc.height()});
  }
  return r;
}

void invalidateClientArea(Window* w, const Rect& clientArea, bool erase) {
  Rect c = clientRectInWindow(w);
  Rect r = clientArea.intersect({0, 0, c.width(), c.height()});
  if (r.empty()) return;
  w->update = w->update.unite(r);
  if (erase) w->erasePending = true;
  // Children drawn over by their parent repaint after it.
  for (HWND ch : w->children) {
    Window* cw = window(ch);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    Rect over = cw->rect.intersect(r);
    if (!over.empty()) invalidateWindowArea(cw, over.offset(-cw->rect.left, -cw->rect.top), erase);
  }
}

void invalidateWindowArea(Window* w, const Rect& windowArea, bool erase) {
  Rect r = windowArea.intersect({0, 0, w->rect.width(), w->rect.height()});
  if (r.empty()) return;
  Rect c = clientRectInWindow(w);
  if (r.intersect(c) != r) w->ncDirty = true;
  Rect inClient = r.intersect(c);
  if (!inClient.empty()) invalidateClientArea(w, inClient.offset(-c.left, -c.top), erase);
}

void invalidateUncovered(const Rect& screenArea, HWND above) {
  auto tops = user().topLevels;
  auto it = above ? std::find(tops.begin(), tops.end(), above) : tops.begin();
  if (it != tops.end() && above) ++it;
  for (; it != tops.end(); ++it) {
    Window* w = window(*it);
    if (!w || !(w->style & WS_VISIBLE) || w->destroying) continue;
    Rect over = w->rect.intersect(screenArea);
    if (!over.empty()) invalidateWindowArea(w, over.offset(-w->rect.left, -w->rect.top), true);
  }
}

Window* nextWindowToPaint(HWND filter) {
  if (filter) {
    Window* w = window(filter);
    return w && isVisibleOnScreen(w) ? findPaint(filter) : nullptr;
  }
  auto tops = user().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Window* found = findPaint(*it)) return found;
  return nullptr;
}

void drawFrame(Window* w) {
  w->ncDirty = false;
  Insets in = frameInsets(w->style);
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  if (!isVisibleOnScreen(w)) return;
  Window* top = topLevelOf(w);
  Framebuffer& fb = *top->framebuffer;
  Rect clip = visibleWindowInTop(w);
  Point o = windowOriginInTop(w);
  int width = w->rect.width(), height = w->rect.height();
  auto paint = [&](const Rect& r, uint32_t pixel) {
    Rect onFb = r.offset(o.x, o.y).intersect(clip);
    if (!onFb.empty()) fill(fb, onFb, pixel);
  };
  paint({0, 0, width, kBorder}, kFramePixel);
  paint({0, height - kBorder, width, height}, kFramePixel);
  paint({0, 0, kBorder, height}, kFramePixel);
  paint({width - kBorder, 0, width, height}, kFramePixel);
  if (!w->hasCaption()) return;

  bool active = handleOf(w) == user().active;
  Rect bar{kBorder, kBorder, width - kBorder, kCaptionHeight - 1};
  paint(bar, active ? kActiveCaptionPixel : kInactiveCaptionPixel);
  paint({kBorder, kCaptionHeight - 1, width - kBorder, kCaptionHeight}, kFramePixel);
  if (w->text.empty()) return;
  Rect barOnFb = bar.offset(o.x, o.y).intersect(clip);
  if (barOnFb.empty()) return;
  HDC dc = createDc(&fb, {o.x + bar.left, o.y + bar.top}, barOnFb, nullptr);
  if (!dc) return;
  SetTextColor(dc, active ? RGB(255, 255, 255) : RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT text = Rect{0, 0, bar.width(), bar.height()}.toRECT();
  DrawText(dc, w->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  destroyDc(dc);
  fb.markDirty(barOnFb);
}

void refreshDcs(Window* top) {
  HWND t = handleOf(top);
  for (auto& d : user().dcs) {
    if (!d.window || topLevelOf(d.window) != t) continue;
    Dc* dc = lookup<Dc>(d.dc);
    Window* w = window(d.window);
    if (!dc || !w) continue;
    dc->origin = clientOriginInTop(w);
    dc->clip = dcClip(d, w);
  }
}

void releaseDcsOf(HWND h) {
  auto& dcs = user().dcs;
  for (auto it = dcs.begin(); it != dcs.end();) {
    if (it->window == h) {
      if (lookup<Dc>(it->dc)) destroyDc(it->dc);
      it = dcs.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// Whether a window of this tree still waits to repaint part of `area` (framebuffer pixels).
bool waitsToRepaint(HWND h, const Rect& area) {
  Window* w = window(h);
  if (!w || !(w->style & WS_VISIBLE)) return false;
  if (w->ncDirty && !visibleWindowInTop(w).intersect(area).empty()) return true;
  if (!w->update.empty()) {
    Point o = clientOriginInTop(w);
    if (!w->update.offset(o.x, o.y).intersect(visibleClientInTop(w)).intersect(area).empty())
      return true;
  }
  for (HWND c : w->children)
    if (waitsToRepaint(c, area)) return true;
  return false;
}

// A paint is being handled, or what the framebuffer would show has a part still to be
// repainted (a parent's paint under children that repaint after it). Windows waiting to
// repaint elsewhere hold nothing back: a button pressed a moment ago does not keep the
// text the program drew before a long computation off the screen.
bool repaintUnderway(Window* top) {
  for (const auto& d : user().dcs)
    if (d.paint) return true;
  return waitsToRepaint(handleOf(top), top->framebuffer->dirty);
}

void present(Window* top) {
  Backend* b = currentBackend();
  if (!b || !top || !top->surface) return;
  // A surface's first present shows all of its framebuffer: none of it is on the screen.
  Rect dirty = top->presented ? top->framebuffer->dirty : top->framebuffer->bounds();
  if (dirty.empty()) return;
  top->framebuffer->dirty = {};
  top->presented = true;
  b->present(top->surface, *top->framebuffer, dirty);
}

}  // namespace

void presentAll() {
  if (!currentBackend()) return;
  syncCaptionRects();
  for (HWND t : user().topLevels) present(window(t));
  syncShownText();
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

HDC BeginPaint(HWND h, PAINTSTRUCT* paint) {
  Window* w = window(h);
  if (!w || !paint) return nullptr;
  if (w->ncDirty) drawFrame(w);
  Rect area = w->update;
  bool erase = w->erasePending;
  w->update = {};
  w->erasePending = false;
  ++w->beginPaints;
  HDC dc = windowDc(w, true, area);
  if (!dc) return nullptr;
  bool eraseLeft = false;
  if (erase)
    eraseLeft = sendMessage(w, WM_ERASEBKGND, 0, LPARAM(reinterpret_cast<uintptr_t>(dc))) == 0;
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->fErase = eraseLeft;
  paint->rcPaint = area.toRECT();
  return dc;
}

void EndPaint(HWND h, const PAINTSTRUCT* paint) {
  if (paint) dropDc(paint->hdc, h, true);
}

HDC GetDC(HWND h) {
  if (!h) {
    // The screen: text can be measured in it, nothing drawn shows.
    UserState::WindowDc d;
    d.dc = createDc(&user().screenScratch, {0, 0}, {}, nullptr);
    if (d.dc) user().dcs.push_back(d);
    return d.dc;
  }
  Window* w = window(h);
  return w ? windowDc(w, false, {}) : nullptr;
}

int16_t ReleaseDC(HWND h, HDC dc) {
  if (!dropDc(dc, h, false)) return 0;
  // Drawing outside a paint shows at once, as it does on the platform's screen: the
  // program may draw and then compute for a while before it waits again ("Please Wait"
  // before an experiment). What still has a repaint to come waits for it.
  if (Window* w = window(h)) {
    Window* top = topLevelOf(w);
    if (top->framebuffer && !repaintUnderway(top)) present(top);
  }
  return 1;
}

void InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (!h) {
    for (HWND t : user().topLevels)
      if (Window* w = window(t))
        invalidateWindowArea(w, {0, 0, w->rect.width(), w->rect.height()}, erase);
    return;
  }
  Window* w = window(h);
  if (!w) return;
  Rect c = clientRectInWindow(w);
  invalidateClientArea(w, rect ? Rect::from(*rect) : Rect{0, 0, c.width(), c.height()}, erase);
}

void ValidateRect(HWND h, const RECT* rect) {
  Window* w = window(h);
  if (!w) return;
  w->update = rect ? subtract(w->update, Rect::from(*rect)) : Rect{};
  if (w->update.empty()) w->erasePending = false;
}

BOOL GetUpdateRect(HWND h, RECT* rect, BOOL erase) {
  Window* w = window(h);
  if (!w) {
    if (rect) *rect = RECT{};
    return FALSE;
  }
  if (erase && w->erasePending && !w->update.empty()) {
    if (HDC dc = windowDc(w, true, w->update)) {
      sendMessage(w, WM_ERASEBKGND, 0, LPARAM(reinterpret_cast<uintptr_t>(dc)));
      dropDc(dc, h, true);
    }
    if (!(w = window(h))) {
      if (rect) *rect = RECT{};
      return FALSE;
    }
    w->erasePending = false;
  }
  if (rect) *rect = w->update.toRECT();
  return !w->update.empty();
}

void UpdateWindow(HWND h) { paintTree(h); }
