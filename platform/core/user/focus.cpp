// Focus, activation, enabling, z-order, the system-modal window and mouse capture.
#include <algorithm>

#include "user/user.h"

namespace tavrin::platform {

bool isPermittedBySysModal(const Window* top) {
  HWND modal = user().sysModal;
  // The walk up the owners stops after 64 windows, so a cycle of owners cannot hang it; a null
  // owner ends it as not permitted.
  if (!modal) return true;
  // The system-modal window and the windows it owns, directly or through others.
  for (int depth = 0; top && depth < 64; ++depth) {
    if (handleOf(top) == modal) return true;
    top = window(top->owner);
  }
  return false;
}

// Visibility is not tested here: SetFocus and activateAnotherThan check WS_VISIBLE themselves.
bool acceptsInput(const Window* top) {
  return top && !top->destroying && !(top->style & WS_DISABLED) && isPermittedBySysModal(top);
}

// In window coordinates, with right and bottom as edges rather than sizes: a 200 pixel wide
// window's caption ends at 200 - kBorder.
Rect captionRect(const Window* w) {
  return w->hasCaption() ? Rect{kBorder, kBorder, w->rect.width() - kBorder, kCaptionHeight - 1}
                         : Rect{};
}

bool backendDragsCaptions() {
  DesktopServices* d = desktop();
  return d && d->dragsCaptions();
}

// Must run after a change to what acceptsInput reads, such as WS_DISABLED or the system-modal
// window. A window that takes no input gets an empty rectangle, and `captionSent` keeps equal ones
// from being sent twice.
void syncCaptionRects() {
  DesktopServices* d = desktop();
  if (!d || !d->dragsCaptions()) return;
  for (HWND t : user().topLevels) {
    Window* w = window(t);
    if (!w || !w->surface) continue;
    Rect want;
    if (acceptsInput(w)) want = captionRect(w);
    if (want != w->captionSent) {
      d->setCaptionRect(w->surface, want);
      w->captionSent = want;
    }
  }
}

// Moves the focus without asking whether the window is visible, enabled or active; SetFocus checks
// that first. WM_KILLFOCUS goes out while `s.focus` still names the old window, WM_SETFOCUS only
// once the new state is complete.
void setFocusTo(HWND h) {
  UserState& s = user();
  HWND old = window(s.focus) ? s.focus : nullptr;
  if (old == h) return;
  if (Window* o = window(old))
    sendMessage(o, WM_KILLFOCUS, 0, LPARAM(reinterpret_cast<uintptr_t>(h)));
  // Looked up only now, because the WM_KILLFOCUS handler may have destroyed the window; the focus
  // then ends up nowhere.
  Window* w = window(h);
  if (!w || w->destroying) h = nullptr, w = nullptr;
  s.focus = h;
  syncTextInput();
  if (!w) return;
  if (Window* top = topLevelOf(w)) top->lastFocus = h;
  sendMessage(w, WM_SETFOCUS, 0, LPARAM(reinterpret_cast<uintptr_t>(window(old) ? old : nullptr)));
}

void restackSurfaces() {
  Backend* b = currentBackend();
  if (!b) return;
  auto& tops = user().topLevels;
  // Back to front, so the window at the head of the list is raised last and ends up on top.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Window* w = window(*it); w && w->surface) b->raiseSurface(w->surface);
}

void raiseInZOrder(HWND h) {
  auto& tops = user().topLevels;
  auto it = std::find(tops.begin(), tops.end(), h);
  if (it == tops.end()) return;
  tops.erase(it);
  tops.insert(tops.begin(), h);
  // Owned windows stay above their owner, as the platform keeps them.
  std::vector<HWND> owned;
  for (HWND t : tops)
    if (Window* w = window(t); w && w->owner == h) owned.push_back(t);
  // Raised in reverse to keep their own order. With {X, A, P, B}, where P owns A and B, raising P
  // gives {P, X, A, B}, then B and A follow to give {A, B, P, X}.
  for (auto o = owned.rbegin(); o != owned.rend(); ++o) raiseInZOrder(*o);
}

namespace {

// Raises a top-level window; what the windows above it covered of it repaints.
void bringToTop(HWND h) {
  auto& tops = user().topLevels;
  // Copied before the raise, which reorders `tops`; afterwards nothing would tell which windows
  // had covered this one.
  std::vector<HWND> above(tops.begin(), std::find(tops.begin(), tops.end(), h));
  raiseInZOrder(h);
  Window* w = window(h);
  if (w && (w->style & WS_VISIBLE)) {
    auto pos = std::find(tops.begin(), tops.end(), h);
    for (HWND a : above) {
      Window* aw = window(a);
      if (!aw || !(aw->style & WS_VISIBLE)) continue;
      if (std::find(tops.begin(), pos, a) != pos) continue;  // still above
      Rect over = w->rect.intersect(aw->rect);
      // From screen to window coordinates: an overlap starting at x 250 on a window whose left is
      // 100 is invalidated from x 150.
      if (!over.empty()) invalidateWindowArea(w, over.offset(-w->rect.left, -w->rect.top), true);
    }
  }
  restackSurfaces();
}

void deactivate(HWND old, HWND next) {
  Window* o = window(old);
  if (!o) return;
  sendMessage(o, WM_ACTIVATE, WA_INACTIVE, LPARAM(reinterpret_cast<uintptr_t>(next)));
  // The WM_ACTIVATE handler may have destroyed the window, so the pointer is fetched again.
  if (!(o = window(old))) return;
  o->ncDirty = true;
  UserState& s = user();
  if (s.focus && isDescendantOrSelf(s.focus, old)) {
    // Saved before the focus is cleared, so that focusOnActivation can put it back when the window
    // is next activated.
    o->lastFocus = s.focus;
    setFocusTo(nullptr);
  }
}

}  // namespace

// The old window is told first, then the new one is recorded, raised and told. Between the two no
// window is active, and GetActiveWindow gives null to a handler that asks.
bool activateWindow(HWND h) {
  UserState& s = user();
  Window* w = window(h);
  if (!w || w->isChild() || !acceptsInput(w)) return false;
  if (s.active == h) {
    bringToTop(h);
    return true;
  }
  HWND old = window(s.active) ? s.active : nullptr;
  s.active = nullptr;
  deactivate(old, h);
  // Handlers run by deactivate may have destroyed or disabled the new window; the call then fails
  // with no window active.
  if (!(w = window(h)) || !acceptsInput(w)) return false;
  s.active = h;
  w->ncDirty = true;
  bringToTop(h);
  // Sent last, since DefWindowProc answers it with SetFocus, which would activate the window again
  // if `s.active` did not name it yet.
  if ((w = window(h)))
    sendMessage(w, WM_ACTIVATE, WA_ACTIVE, LPARAM(reinterpret_cast<uintptr_t>(old)));
  return true;
}

// Prefers the owner of the window being left, then the frontmost eligible window. With neither,
// the active window is deactivated and none takes its place.
void activateAnotherThan(HWND leaving) {
  UserState& s = user();
  auto eligible = [&](HWND t) {
    Window* w = window(t);
    return t != leaving && w && !w->destroying && (w->style & WS_VISIBLE) && acceptsInput(w);
  };
  HWND next = nullptr;
  if (Window* l = window(leaving); l && eligible(l->owner)) next = l->owner;
  if (!next)
    for (HWND t : s.topLevels)
      if (eligible(t)) {
        next = t;
        break;
      }
  if (next && activateWindow(next)) return;
  HWND old = s.active;
  s.active = nullptr;
  deactivate(old, nullptr);
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

HWND SetFocus(HWND h) {
  UserState& s = user();
  HWND prev = window(s.focus) ? s.focus : nullptr;
  if (!h) {
    setFocusTo(nullptr);
    return prev;
  }
  Window* w = window(h);
  if (!w || w->destroying || !(w->style & WS_VISIBLE) || !isEnabledWithAncestors(w)) return nullptr;
  Window* top = topLevelOf(w);
  if (!acceptsInput(top)) return nullptr;
  // Activation can itself move the focus, through WM_ACTIVATE; the setFocusTo below then settles
  // it on `h`. `prev` was read earlier and still names the window that had it before the call.
  if (s.active != handleOf(top) && !activateWindow(handleOf(top))) return nullptr;
  if (!window(h)) return nullptr;
  setFocusTo(h);
  return prev;
}

HWND GetFocus() { return window(user().focus) ? user().focus : nullptr; }

HWND GetActiveWindow() { return window(user().active) ? user().active : nullptr; }

HWND SetActiveWindow(HWND h) {
  HWND prev = GetActiveWindow();
  HWND top = topLevelOf(h);
  if (!top || !activateWindow(top)) return nullptr;
  return prev;
}

// Returns whether the window was disabled before the call. No change means no message: enabling an
// enabled window compares true with true and returns FALSE at once.
BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = window(h);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (bool(enable) == !wasDisabled) return wasDisabled;
  UserState& s = user();
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window holds neither the focus nor the mouse.
    if (s.focus && isDescendantOrSelf(s.focus, h)) setFocusTo(nullptr);
    if (s.capture && isDescendantOrSelf(s.capture, h)) s.capture = nullptr;
  }
  // Fetched again because clearing the focus sends WM_KILLFOCUS, whose handler may destroy the
  // window.
  if ((w = window(h))) sendMessage(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  syncCaptionRects();
  return wasDisabled;
}

// Looks at the window's own style only; a disabled parent does not count here, though SetFocus
// does heed it.
BOOL IsWindowEnabled(HWND h) {
  Window* w = window(h);
  return w && !(w->style & WS_DISABLED);
}

void BringWindowToTop(HWND h) {
  if (h && h == otherInstanceWindow()) {
    raiseOtherInstance();
    return;
  }
  Window* w = window(h);
  if (!w || w->destroying) return;
  if (!w->isChild()) {
    activateWindow(h);
    return;
  }
  Window* p = window(w->parent);
  if (!p) return;
  auto& sib = p->children;
  auto it = std::find(sib.begin(), sib.end(), h);
  // Already in front, or not in the parent's list: nothing to move.
  if (it == sib.begin() || it == sib.end()) return;
  // Has to be worked out before the move, while the siblings ahead of `it` are still those drawn
  // above the window.
  bool wasCovered = false;
  for (auto a = sib.begin(); a != it; ++a)
    if (Window* aw = window(*a);
        aw && (aw->style & WS_VISIBLE) && !aw->rect.intersect(w->rect).empty())
      wasCovered = true;
  sib.erase(it);
  sib.insert(sib.begin(), h);
  if (wasCovered) invalidateWindowArea(w, {0, 0, w->rect.width(), w->rect.height()}, true);
}

HWND SetSysModalWindow(HWND h) {
  UserState& s = user();
  HWND prev = window(s.sysModal) ? s.sysModal : nullptr;
  Window* top = topLevelOf(window(h));
  if (!top || top->destroying) return nullptr;
  HWND t = handleOf(top);
  // Set before activateWindow, which would otherwise refuse this window while an earlier
  // system-modal one is in force.
  s.sysModal = t;
  setInputGrab(top->surface);
  raiseInZOrder(t);
  restackSurfaces();
  if (s.active != t) activateWindow(t);
  syncCaptionRects();
  return prev;
}

HWND GetSysModalWindow() { return window(user().sysModal) ? user().sysModal : nullptr; }

// A refused window leaves the present capture in place; null is also the answer when nothing held
// the mouse before.
HWND SetCapture(HWND h) {
  UserState& s = user();
  HWND prev = window(s.capture) ? s.capture : nullptr;
  Window* w = window(h);
  if (!w || w->destroying) return nullptr;
  s.capture = h;
  return prev;
}

void ReleaseCapture() { user().capture = nullptr; }

HWND GetCapture() { return window(user().capture) ? user().capture : nullptr; }
