// Windows: creation and destruction, the window tree, geometry, visibility and text.
#include <algorithm>

#include "gdi/gdi.h"
#include "tavrin/testing.h"
#include "user/user.h"

namespace tavrin::platform {

// The one instance is built on the first call and lives until the program ends. `resetUser()`
// assigns a fresh value into it instead of replacing the object, so a reference taken earlier
// still refers to the current state.
UserState& user() {
  static UserState state;
  return state;
}

Window* window(HWND handle) { return lookup<Window>(handle); }

// Follows parent links, never owner links, so an owned dialog is its own top-level window. The
// result is null when `w` is null or a parent on the way up no longer exists.
Window* topLevelOf(Window* w) {
  while (w && w->isChild()) w = window(w->parent);
  return w;
}

HWND topLevelOf(HWND w) { return handleOf(topLevelOf(window(w))); }

// A window counts as its own descendant. Only parent links are followed, so windows that are
// merely owned by `ancestor` do not match, and a null `ancestor` matches nothing.
bool isDescendantOrSelf(HWND w, HWND ancestor) {
  if (!ancestor) return false;
  for (Window* p = window(w); p; p = p->isChild() ? window(p->parent) : nullptr)
    if (handleOf(p) == ancestor) return true;
  return false;
}

bool isVisibleOnScreen(const Window* w) {
  for (; w; w = w->isChild() ? window(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

bool isEnabledWithAncestors(const Window* w) {
  for (; w; w = w->isChild() ? window(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return false;
  return true;
}

namespace {

// Adds a window before its children, and skips handles that no longer name a window, so each
// handle in `out` was live when it was added.
void collect(HWND h, std::vector<HWND>& out) {
  Window* w = window(h);
  if (!w) return;
  out.push_back(h);
  for (HWND c : w->children) collect(c, out);
}

Backend* backend() { return currentBackend(); }

}  // namespace

std::vector<HWND> allWindows() {
  std::vector<HWND> out;
  for (HWND t : user().topLevels) collect(t, out);
  // The walk yields tree order, so the list is sorted by `serial`. The comparison can dereference
  // without a check because `collect` added live handles only and no message runs in between.
  std::sort(out.begin(), out.end(),
            [](HWND a, HWND b) { return window(a)->serial < window(b)->serial; });
  return out;
}

// This value stands for a window in another process, not an entry for one of this program's
// windows. `FindWindow` hands it out and `IsWindow` accepts it by comparing against it.
HWND otherInstanceWindow() { return reinterpret_cast<HWND>(uintptr_t(0x7F000001)); }

Insets frameInsets(DWORD style) {
  // WS_CAPTION is made of more than one bit, some shared with the plain border styles, so the
  // whole mask must match. Testing for any bit would give a merely bordered window a caption's
  // insets.
  if ((style & WS_CAPTION) == WS_CAPTION) return {kBorder, kCaptionHeight, kBorder, kBorder};
  if (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME))
    return {kBorder, kBorder, kBorder, kBorder};
  return {};
}

Rect clientRectInWindow(const Window* w) {
  Insets in = frameInsets(w->style);
  // The right and bottom edges never fall before the left and top ones, so a tiny window has an
  // empty client area, not a negative one. A captioned window of 100 by 80 gives {1, 20, 99, 79},
  // a client area of 98 by 59; one only 1 wide gives left 1 and right 1.
  int width = w->rect.width(), height = w->rect.height();
  return {in.left, in.top, std::max(in.left, width - in.right),
          std::max(in.top, height - in.bottom)};
}

// Works together with `clientOriginInTop`, each calling the other one level further up until a
// top-level window answers (0, 0). A child at (10, 5) in a captioned top-level window has its
// origin at (11, 25), since the parent's client area starts at (1, 20).
Point windowOriginInTop(const Window* w) {
  if (!w->isChild()) return {0, 0};
  const Window* p = window(w->parent);
  Point o = p ? clientOriginInTop(p) : Point{};
  return {o.x + w->rect.left, o.y + w->rect.top};
}

Point clientOriginInTop(const Window* w) {
  Point o = windowOriginInTop(w);
  Rect c = clientRectInWindow(w);
  return {o.x + c.left, o.y + c.top};
}

Point clientOriginOnScreen(const Window* w) {
  // Only a top-level `rect` is in screen coordinates, so the offset within the framebuffer is
  // added to that one. The parent chain must be intact, because `top` is used without a check.
  const Window* top = topLevelOf(const_cast<Window*>(w));
  Point o = clientOriginInTop(w);
  return {o.x + top->rect.left, o.y + top->rect.top};
}

Rect visibleClientInTop(const Window* w) {
  if (!isVisibleOnScreen(w)) return {};
  Point o = clientOriginInTop(w);
  Rect c = clientRectInWindow(w);
  Rect r{o.x, o.y, o.x + c.width(), o.y + c.height()};
  // Each ancestor's client area cuts the rectangle further, all in the top-level window's
  // framebuffer coordinates so that they can be intersected directly. The last cut below, to the
  // window's full size, keeps the result inside the framebuffer.
  for (const Window* p = w->isChild() ? window(w->parent) : nullptr; p;
       p = p->isChild() ? window(p->parent) : nullptr) {
    Point po = clientOriginInTop(p);
    Rect pc = clientRectInWindow(p);
    r = r.intersect({po.x, po.y, po.x + pc.width(), po.y + pc.height()});
  }
  const Window* top = topLevelOf(const_cast<Window*>(w));
  return r.intersect({0, 0, top->rect.width(), top->rect.height()});
}

Rect visibleOnScreen(const Window* w) {
  if (!isVisibleOnScreen(w)) return {};
  const Window* top = topLevelOf(const_cast<Window*>(w));
  // The clipping happens in framebuffer coordinates first; only the remaining part is shifted to
  // the screen. Unlike `visibleClientInTop`, this includes the window's own frame.
  Rect r = visibleWindowInTop(w).intersect({0, 0, top->rect.width(), top->rect.height()});
  return r.offset(top->rect.left, top->rect.top);
}

void setWindowState(HWND handle, std::unique_ptr<WindowState> state) {
  // The control's previous state is destroyed by the assignment. If the handle is dead, the new
  // state is destroyed when the parameter goes out of scope.
  if (Window* w = window(handle)) w->state = std::move(state);
}

// A top-level window's pixels at its size, all white: those its surface is shown from where
// the backend lends them, else a framebuffer of the core's own.
void makeFramebuffer(Window* w) {
  if (!w->framebuffer) w->framebuffer = std::make_unique<Framebuffer>();
  const int width = w->rect.width(), height = w->rect.height();
  Backend* b = backend();
  const Backend::LentPixels lent =
      b && w->surface ? b->surfacePixels(w->surface) : Backend::LentPixels{};
  // Lent pixels are used only when their size is exactly the window's and a row is at least as
  // long as its width. With no backend, no surface or any mismatch, the framebuffer uses its own
  // storage.
  if (lent.rows && lent.size == Size{width, height} && lent.stride >= width)
    w->framebuffer->lend(lent.rows, lent.stride, width, height, kWindowPixel);
  else
    w->framebuffer->resize(width, height, kWindowPixel);
}

// Moves a top-level window to a new screen place (and size), repainting what needs it.
void placeTopLevel(Window* w, const Rect& newRect, bool tellBackend, bool repaint) {
  // The handle is kept because the messages below can destroy the window and leave `w` dangling.
  HWND h = handleOf(w);
  Rect old = w->rect;
  bool resized = old.width() != newRect.width() || old.height() != newRect.height();
  // The new rectangle has to be stored before `makeFramebuffer`, `refreshDcs` and the
  // invalidation, which work from the window's current geometry.
  w->rect = newRect;
  // The backend first: a surface of a new size may lend other pixels.
  if (tellBackend && w->surface && backend()) backend()->placeSurface(w->surface, newRect);
  if (resized) {
    makeFramebuffer(w);
    w->framebuffer->markDirty(w->framebuffer->bounds());  // none of it is on the screen
    refreshDcs(w);
  }
  if (w->style & WS_VISIBLE) {
    // The old place is invalidated in the windows below, even for a move without repaint, as they
    // now show there. A resize always repaints the window itself too, because its framebuffer was
    // made anew.
    invalidateUncovered(old, h);
    if (repaint || resized)
      invalidateWindowArea(w, {0, 0, newRect.width(), newRect.height()}, true);
  }
  if (old.left != newRect.left || old.top != newRect.top) {
    // WM_MOVE carries the client area's origin, not the window's: a captioned window placed at
    // (100, 50) reports (101, 70).
    Point c = clientOriginOnScreen(w);
    sendMessage(w, WM_MOVE, 0, MAKELPARAM(c.x, c.y));
  }
  // The WM_MOVE handler may have destroyed the window, so it is looked up again before WM_SIZE.
  if (resized && (w = window(h))) {
    Rect c = clientRectInWindow(w);
    sendMessage(w, WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
  }
  syncCaptionRects();
}

namespace {

// Marks the whole subtree before any teardown message goes out. From then on `DestroyWindow`,
// `SetTimer` and the creation of children or owned windows refuse these windows, so handlers
// cannot restart or extend the teardown.
void markDestroying(HWND h) {
  Window* w = window(h);
  if (!w) return;
  w->destroying = true;
  for (HWND c : w->children) markDestroying(c);
}

void sendDestroy(HWND h) {
  Window* w = window(h);
  if (!w) return;
  // A parent hears WM_DESTROY before its children, while they still exist. The handler may change
  // the tree, hence the new lookup and the copy of the child list.
  sendMessage(w, WM_DESTROY, 0, 0);
  if (!(w = window(h))) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) sendDestroy(c);
}

void freeWindow(HWND h) {
  Window* w = window(h);
  if (!w) return;
  // Each child erases itself from this window's `children` as it is freed, so the loop runs over a
  // copy.
  std::vector<HWND> children = w->children;
  for (HWND c : children) freeWindow(c);
  if (!(w = window(h))) return;
  purgeMessagesFor(h);
  killTimersFor(h);
  releaseDcsOf(h);
  UserState& s = user();
  // `DestroyWindow` has already moved focus, capture and activation away, but a WM_DESTROY handler
  // may have set them again. They are cleared here without messages so that none names a freed
  // window.
  if (s.focus == h) {
    s.focus = nullptr;
    syncTextInput();
  }
  if (s.capture == h) s.capture = nullptr;
  if (s.active == h) s.active = nullptr;
  if (s.sysModal == h) s.sysModal = nullptr;
  if (w->isChild()) {
    if (Window* p = window(w->parent)) std::erase(p->children, h);
  } else {
    std::erase(s.topLevels, h);
    if (w->surface && backend()) backend()->destroySurface(w->surface);
  }
  // The handle goes last, since the steps above still look the window up by it or use `w`; `w`
  // must not be used after this.
  handles().remove(reinterpret_cast<uintptr_t>(h));
}

}  // namespace

void resetUser() {
  UserState& s = user();
  // DCs go while their windows still exist. The lookup skips entries whose DC is already gone.
  for (auto& d : s.dcs)
    if (lookup<Dc>(d.dc)) destroyDc(d.dc);
  s.dcs.clear();
  // `allWindows` returns a separate list, so removing handles does not disturb the loop. Surfaces
  // belong to top-level windows only and are released with them.
  for (HWND h : allWindows()) {
    Window* w = window(h);
    if (!w->isChild() && w->surface && backend()) backend()->destroySurface(w->surface);
    handles().remove(reinterpret_cast<uintptr_t>(h));
  }
  s = UserState();
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

namespace {

// Where a new window hangs: a child's parent, or the top-level window that owns a new
// top-level one. False when the window named for it is gone or on its way out.
bool findRelatives(DWORD style, HWND parent, Window*& parentWindow, HWND& owner) {
  // A child must have a live parent, while a top-level window may go without an owner.
  if (style & WS_CHILD) {
    parentWindow = window(parent);
    return parentWindow && !parentWindow->destroying;
  }
  if (!parent) return true;
  // The owner is raised to a top-level window: naming a button in a dialog as the parent makes the
  // dialog the owner.
  Window* o = topLevelOf(window(parent));
  if (!o || o->destroying) return false;
  owner = handleOf(o);
  return true;
}

std::unique_ptr<Window> newWindow(std::shared_ptr<WindowClass> cls, const char* text, DWORD style,
                                  const Rect& rect, HWND parent, HWND owner, HMENU menu,
                                  HINSTANCE instance) {
  auto w = std::make_unique<Window>();
  // The procedure is read before `cls` is moved from on the next line; afterwards the pointer
  // would be null.
  w->proc = cls->wc.lpfnWndProc;
  w->cls = std::move(cls);
  w->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as the platform does
  w->rect = rect;
  // For a child the menu argument carries its identifier, cut to 16 bits. `CreateWindow` passes a
  // null `parent` for top-level windows, so theirs is 0.
  w->id = int16_t(parent ? reinterpret_cast<uintptr_t>(menu) : 0);
  w->text = text ? text : "";
  w->instance = instance;
  w->serial = user().nextSerial++;
  w->ncDirty = true;
  w->owner = owner;
  w->parent = parent;
  return w;
}

// A child goes on top of its siblings. A top-level window gets its framebuffer and
// surface and goes on top, but never above a system-modal window it does not belong to.
void placeInZOrder(HWND h, Window* w, Window* parentWindow) {
  if (parentWindow) {
    parentWindow->children.insert(parentWindow->children.begin(), h);
    return;
  }
  UserState& s = user();
  // The surface has to exist before `makeFramebuffer`, which asks the backend for that surface's
  // pixels.
  if (Backend* b = currentBackend()) {
    w->surface = b->createSurface(w->rect);
    setSurfaceTitle(w->surface, w->text);
  }
  makeFramebuffer(w);
  auto pos = s.topLevels.begin();
  // Skips the leading windows the system-modal one permits and stops at the first other. If the
  // first two in the z-order are permitted, the new window goes in at index 2, just below them.
  if (s.sysModal && !isPermittedBySysModal(w)) {
    while (pos != s.topLevels.end()) {
      Window* t = window(*pos);
      if (!t || !isPermittedBySysModal(t)) break;
      ++pos;
    }
  }
  s.topLevels.insert(pos, h);
  restackSurfaces();
}

// WM_CREATE (a window that answers -1 is destroyed), then the first WM_SIZE and WM_MOVE.
// False when the window did not live through them.
bool sendCreationMessages(HWND h, CREATESTRUCT& cs) {
  Window* w = window(h);
  LRESULT result = sendMessage(w, WM_CREATE, 0, PointerToLParam(&cs));
  // Any of these messages can destroy the window, so it is looked up by handle after each one and
  // the old pointer is dropped.
  if (!(w = window(h))) return false;
  if (result == -1) {
    DestroyWindow(h);
    return false;
  }
  Rect c = clientRectInWindow(w);
  sendMessage(w, WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
  if (!(w = window(h))) return false;
  // A child's WM_MOVE is relative to its parent's client area, a top-level window's to the screen.
  // A bordered child at (10, 5) reports (11, 6).
  Point origin =
      w->isChild() ? Point{w->rect.left + c.left, w->rect.top + c.top} : clientOriginOnScreen(w);
  sendMessage(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  return window(h) != nullptr;
}

}  // namespace

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  LPVOID param) {
  auto cls = findClass(className);
  if (!cls) return nullptr;
  Window* parentWindow = nullptr;
  HWND owner = nullptr;
  if (!findRelatives(style, parent, parentWindow, owner)) return nullptr;

  // Negative sizes count as zero, so the rectangle is never inverted: x 10 with width -5 gives
  // left and right both 10.
  Rect rect{x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
  uintptr_t raw = handles().add(newWindow(std::move(cls), windowName, style, rect,
                                          parentWindow ? parent : nullptr, owner, menu, instance));
  if (!raw) return nullptr;
  HWND h = reinterpret_cast<HWND>(raw);
  // The window joins the tree before WM_CREATE, so its handler can already create children, find
  // the window and measure it.
  placeInZOrder(h, window(h), parentWindow);

  // This structure lives on the stack, so the pointer WM_CREATE carries is good only while that
  // message is handled.
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  if (!sendCreationMessages(h, cs)) return nullptr;
  // The caller's `style` is tested, because `newWindow` took WS_VISIBLE out of the window's own.
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  syncCaptionRects();
  // Showing the window sends messages too, and their handlers may have destroyed it.
  return window(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  Window* w = window(h);
  // The flag also ends re-entry: a WM_DESTROY handler that destroys its own window again gets
  // FALSE.
  if (!w || w->destroying) return FALSE;
  UserState& s = user();

  // Owned windows go first, as the platform does.
  if (!w->isChild()) {
    // The owned windows are gathered first, because destroying them changes `topLevels` during the
    // walk. Their handlers may also destroy `h`, hence the new check afterwards.
    std::vector<HWND> owned;
    for (HWND t : s.topLevels)
      if (Window* o = window(t); o && o->owner == h) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    if (!(w = window(h)) || w->destroying) return FALSE;
  }
  markDestroying(h);

  // Hide it: what it covered repaints.
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    if (w->isChild()) {
      if (Window* p = window(w->parent)) invalidateClientArea(p, w->rect, true);
    } else {
      if (w->surface && currentBackend()) currentBackend()->showSurface(w->surface, false);
      invalidateUncovered(w->rect, h);
    }
  }
  // The modal hold must end before `activateAnotherThan` below, or the other windows would still
  // be shut out and could not be activated.
  if (s.sysModal && isDescendantOrSelf(s.sysModal, h)) {
    s.sysModal = nullptr;
    setInputGrab(std::nullopt);
  }
  if (s.capture && isDescendantOrSelf(s.capture, h)) s.capture = nullptr;
  if (!w->isChild() && s.active == h) activateAnotherThan(h);
  if (s.focus && isDescendantOrSelf(s.focus, h)) setFocusTo(nullptr);

  std::vector<HWND> subtree;
  collect(h, subtree);
  // Timers stop before WM_DESTROY is sent, and `SetTimer` refuses windows marked as destroying, so
  // none can come back during the teardown.
  for (HWND t : subtree) killTimersFor(t);

  // The whole subtree gets WM_DESTROY before any handle is freed, so a parent's handler can still
  // read from its controls.
  sendDestroy(h);
  freeWindow(h);
  syncCaptionRects();
  return TRUE;
}

BOOL IsWindow(HWND h) { return window(h) != nullptr || (h && h == otherInstanceWindow()); }

BOOL ShowWindow(HWND h, int16_t cmdShow) {
  Window* w = window(h);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = cmdShow != SW_HIDE;
  // With no change in visibility no WM_SHOWWINDOW is sent; showing a visible top-level window only
  // activates it. The return value is the earlier visibility, not success.
  if (show == was) {
    if (show && !w->isChild() && h != user().active) SetActiveWindow(h);
    return was;
  }
  // Sent before the style changes, so the handler still sees the old state. It may destroy the
  // window, which the next line checks.
  sendMessage(w, WM_SHOWWINDOW, show, 0);
  if (!(w = window(h)) || w->destroying) return was;
  UserState& s = user();
  if (show) {
    w->style |= WS_VISIBLE;
    if (!w->isChild() && w->surface && currentBackend())
      currentBackend()->showSurface(w->surface, true);
    invalidateWindowArea(w, {0, 0, w->rect.width(), w->rect.height()}, true);
    if (!w->isChild()) SetActiveWindow(h);
  } else {
    w->style &= ~WS_VISIBLE;
    if (w->isChild()) {
      if (Window* p = window(w->parent)) invalidateClientArea(p, w->rect, true);
      if (s.capture && isDescendantOrSelf(s.capture, h)) s.capture = nullptr;
      // The focus stays within the same top-level window when only a child is hidden, whereas
      // hiding a top-level window below can leave no focus at all.
      if (s.focus && isDescendantOrSelf(s.focus, h)) setFocusTo(topLevelOf(h));
    } else {
      if (w->surface && currentBackend()) currentBackend()->showSurface(w->surface, false);
      invalidateUncovered(w->rect, h);
      if (s.capture && isDescendantOrSelf(s.capture, h)) s.capture = nullptr;
      // Another window is activated first; the focus is then cleared only if it is still inside
      // the hidden one.
      if (s.active == h) activateAnotherThan(h);
      if (s.focus && isDescendantOrSelf(s.focus, h)) setFocusTo(nullptr);
    }
  }
  syncCaptionRects();
  return was;
}

BOOL IsWindowVisible(HWND h) {
  Window* w = window(h);
  return w && isVisibleOnScreen(w);
}

BOOL MoveWindow(HWND h, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
  Window* w = window(h);
  if (!w) return FALSE;
  Rect newRect{x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
  if (!w->isChild()) {
    placeTopLevel(w, newRect, true, repaint);
    return TRUE;
  }
  Rect old = w->rect;
  bool resized = old.width() != newRect.width() || old.height() != newRect.height();
  w->rect = newRect;
  // DCs already handed out must take the new origin and clip, or drawing would land at the old
  // place.
  refreshDcs(topLevelOf(w));
  if (isVisibleOnScreen(w) && (repaint || resized)) {
    // `old` is in the parent's client coordinates, so it can be passed on as it is; it erases what
    // the child left behind.
    if (Window* p = window(w->parent)) invalidateClientArea(p, old, true);
    invalidateWindowArea(w, {0, 0, newRect.width(), newRect.height()}, true);
  }
  // Taken before WM_MOVE is sent, so both messages describe the geometry this call set.
  Rect c = clientRectInWindow(w);
  if (old.left != newRect.left || old.top != newRect.top)
    sendMessage(w, WM_MOVE, 0, MAKELPARAM(newRect.left + c.left, newRect.top + c.top));
  if (resized && (w = window(h))) sendMessage(w, WM_SIZE, 0, MAKELPARAM(c.width(), c.height()));
  return TRUE;
}

void GetClientRect(HWND h, RECT* rect) {
  if (!rect) return;
  Window* w = window(h);
  if (!w) {
    *rect = RECT{};
    return;
  }
  // Client coordinates start at the client area's own corner, so left and top are 0 and only the
  // size is carried over.
  Rect c = clientRectInWindow(w);
  *rect = Rect{0, 0, c.width(), c.height()}.toRECT();
}

void GetWindowRect(HWND h, RECT* rect) {
  if (!rect) return;
  Window* w = window(h);
  if (!w) {
    *rect = RECT{};
    return;
  }
  // A child's `rect` is relative to its parent, so its place is found in the top-level window
  // first and then shifted to the screen. For a top-level window the origin is (0, 0) and the
  // result is its own `rect`.
  Window* top = topLevelOf(w);
  Point o = windowOriginInTop(w);
  *rect = Rect{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()}
              .offset(top->rect.left, top->rect.top)
              .toRECT();
}

void ClientToScreen(HWND h, POINT* point) {
  Window* w = window(h);
  if (!w || !point) return;
  Point o = clientOriginOnScreen(w);
  point->x = int16_t(point->x + o.x);
  point->y = int16_t(point->y + o.y);
}

void ScreenToClient(HWND h, POINT* point) {
  Window* w = window(h);
  if (!w || !point) return;
  Point o = clientOriginOnScreen(w);
  point->x = int16_t(point->x - o.x);
  point->y = int16_t(point->y - o.y);
}

HWND GetParent(HWND h) {
  Window* w = window(h);
  if (!w) return nullptr;
  // A top-level window gives its owner, which is null when it has none.
  return w->isChild() ? w->parent : w->owner;
}

HWND GetDlgItem(HWND parent, int16_t id) {
  Window* p = window(parent);
  if (!p) return nullptr;
  // Only direct children are searched, topmost first, so of two with the same identifier the
  // higher one is found.
  for (HWND c : p->children)
    if (Window* w = window(c); w && w->id == id) return c;
  return nullptr;
}

int16_t GetDlgCtrlID(HWND h) {
  Window* w = window(h);
  return int16_t(w && w->isChild() ? w->id : 0);
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  // The topmost match wins, and a null class or title matches anything. Class names compare
  // without regard to case, titles exactly.
  for (HWND t : user().topLevels) {
    Window* w = window(t);
    if (!w || w->destroying) continue;
    if (className && !equalsIgnoreCase(w->cls->name, className)) continue;
    if (windowName && w->text != windowName) continue;
    return t;
  }
  // Another running instance has the program's main window.
  if (className && otherInstanceRunning()) return otherInstanceWindow();
  return nullptr;
}

int16_t GetWindowText(HWND h, LPSTR buffer, int16_t size) {
  Window* w = window(h);
  if (!w || !buffer || size <= 0) return 0;
  // Leaves an empty string in the buffer if the window procedure writes nothing.
  buffer[0] = '\0';
  return int16_t(sendMessage(w, WM_GETTEXT, WPARAM(size), PointerToLParam(buffer)));
}

int16_t GetWindowTextLength(HWND h) {
  Window* w = window(h);
  return int16_t(w ? sendMessage(w, WM_GETTEXTLENGTH, 0, 0) : 0);
}

void SetWindowText(HWND h, LPCSTR text) {
  Window* w = window(h);
  if (!w) return;
  // The text goes through the window procedure, so a control can react to it; null is sent as an
  // empty string.
  sendMessage(w, WM_SETTEXT, 0, PointerToLParam(text ? text : ""));
}

void SetWindowDescription(HWND h, LPCSTR text) {
  // Stored directly without a message, so the window procedure is not told.
  if (Window* w = window(h)) w->description = text ? text : "";
}

LONG GetWindowLong(HWND h, int16_t index) {
  Window* w = window(h);
  if (!w) return 0;
  // The style is the current one, with WS_VISIBLE still absent during WM_CREATE. Other indexes
  // give 0, the same as a dead handle.
  if (index == GWL_STYLE) return LONG(w->style);
  return 0;
}
