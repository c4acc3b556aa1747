// Input: what the backend reported, queued as it arrives and routed when the queue hands
// it out (mouse to the window under it or the capture, keys to the focus), the caption
// drags the core does itself, and keyboard translation (TranslateMessage).
#include <cstdlib>

#include "user/user.h"

namespace tavrin::platform {

namespace {

bool sameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
         a.lParam == b.lParam && a.time == b.time;
}

bool isInput(EventType type) {
  switch (type) {
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::Char: return true;
    default: return false;
  }
}

Window* surfaceWindow(SurfaceId id) {
  if (!id) return nullptr;
  for (HWND t : user().topLevels)
    if (Window* w = window(t); w && w->surface == id) return w;
  return nullptr;
}

// What the desktop did to a window: it takes effect when the queue reaches it, so that a
// caption drag moves the window only after the press that began it has been hit-tested.
void applyDesktopEvent(const InputEvent& e) {
  UserState& s = user();
  switch (e.type) {
    case EventType::Expose:
      // A surface that has never been presented shows nothing the desktop could have
      // lost: its first present brings the whole framebuffer, which holds all the program
      // drew. (Mapping a new window exposes it; repainting then would paint it twice.)
      if (Window* w = surfaceWindow(e.surface); w && w->presented)
        invalidateWindowArea(w, {0, 0, w->rect.width(), w->rect.height()}, true);
      break;
    case EventType::CloseRequest:
      if (Window* w = surfaceWindow(e.surface); w && acceptsInput(w))
        PostMessage(handleOf(w), WM_CLOSE, 0, 0);
      break;
    case EventType::RaiseRequest: {
      // The first window the program made is its main window.
      Window* first = nullptr;
      for (HWND t : s.topLevels)
        if (Window* w = window(t); w && !w->destroying && (!first || w->serial < first->serial))
          first = w;
      if (first && !isPermittedBySysModal(first)) first = window(s.sysModal);
      if (first) BringWindowToTop(handleOf(first));
      break;
    }
    case EventType::Moved:
      if (Window* w = surfaceWindow(e.surface)) {
        Rect r{e.screen.x, e.screen.y, e.screen.x + w->rect.width(), e.screen.y + w->rect.height()};
        if (r != w->rect) placeTopLevel(w, r, false, false);
      }
      break;
    default: break;
  }
}

// The topmost visible window under a screen point: a top-level window and, inside its
// client area, the deepest visible enabled child.
Window* topLevelAt(Point p) {
  for (HWND t : user().topLevels) {
    Window* w = window(t);
    if (w && (w->style & WS_VISIBLE) && !w->destroying && w->rect.contains(p)) return w;
  }
  return nullptr;
}

Window* deepestChildAt(Window* w, Point screen) {
  for (;;) {
    Point o = clientOriginOnScreen(w);
    Point local{screen.x - o.x, screen.y - o.y};
    Window* hit = nullptr;
    for (HWND c : w->children) {
      Window* cw = window(c);
      if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
      if (cw->rect.contains(local)) {
        hit = cw;
        break;
      }
    }
    if (!hit) return w;
    w = hit;
  }
}

constexpr uint32_t kDoubleClickTime = 500;
constexpr int kDoubleClickDistance = 4;

// Where an input event goes, decided from the windows as they stand; taking it from the
// queue (commit) then does what the event does on the way.
struct Route {
  bool deliver = false;
  bool beep = false;        // a press on a window that is shut out
  HWND activate = nullptr;  // a press on an inactive window brings it up first
  // Caption drags the core does itself: a press on a caption starts one, which then
  // takes every mouse event until the left button comes up.
  enum class Drag : uint8_t { None, Start, Follow, End } drag = Drag::None;
  QueuedMessage message;
};

MSG inputMessage(const QueuedEvent& q, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = h;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = q.time;
  m.pt = {int16_t(q.cursor.x), int16_t(q.cursor.y)};
  return m;
}

Route routeMouse(const QueuedEvent& q) {
  const InputEvent& e = q.event;
  UserState& s = user();
  Route r;
  if (s.dragging) {
    if (e.type == EventType::MouseMove) r.drag = Route::Drag::Follow;
    // The press that started the drag is the only one that counts.
    if (e.type == EventType::MouseUp && e.button == MouseButton::Left) r.drag = Route::Drag::End;
    return r;
  }
  UINT message = WM_MOUSEMOVE;
  bool down = false;
  if (e.type != EventType::MouseMove) {
    if (e.button == MouseButton::Middle) return r;
    down = e.type == EventType::MouseDown;
    bool left = e.button == MouseButton::Left;
    message =
        down ? (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN) : (left ? WM_LBUTTONUP : WM_RBUTTONUP);
  }

  Window* target = window(s.capture);
  if (target) {
    if (!acceptsInput(topLevelOf(target))) return r;
  } else {
    Window* top = topLevelAt(e.screen);
    if (!top) return r;
    if (!acceptsInput(top)) {
      r.beep = down;  // the platform's answer to a click on a window that is shut out
      return r;
    }
    if (down && s.active != handleOf(top)) r.activate = handleOf(top);
    // The frame and caption take no client message; a caption drags its window.
    Point local{e.screen.x - top->rect.left, e.screen.y - top->rect.top};
    if (!clientRectInWindow(top).contains(local)) {
      if (message == WM_LBUTTONDOWN && !backendDragsCaptions() &&
          captionRect(top).contains(local)) {
        r.drag = Route::Drag::Start;
        r.message.msg.hwnd = handleOf(top);
      }
      return r;
    }
    target = deepestChildAt(top, e.screen);
  }
  Point o = clientOriginOnScreen(target);
  int x = e.screen.x - o.x, y = e.screen.y - o.y;
  HWND h = handleOf(target);
  if (message == WM_LBUTTONDOWN && (target->cls->wc.style & CS_DBLCLKS) && s.lastClickWindow == h &&
      q.time - s.lastClickTime <= kDoubleClickTime &&
      std::abs(e.screen.x - s.lastClickPoint.x) <= kDoubleClickDistance &&
      std::abs(e.screen.y - s.lastClickPoint.y) <= kDoubleClickDistance)
    message = WM_LBUTTONDBLCLK;
  r.deliver = true;
  r.message.msg = inputMessage(q, h, message, WPARAM(q.buttons | q.modifiers),
                               MAKELPARAM(int16_t(x), int16_t(y)));
  r.message.modifiers = q.modifiers;
  return r;
}

Route routeKey(const QueuedEvent& q) {
  Route r;
  bool down = q.event.type == EventType::KeyDown;
  HWND target = GetFocus();
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  std::string chars = q.chars;
  // Keys with Alt held are system keys (Alt+F4 closes a window); so are all keys when no
  // window has the focus, which sends them to the active window.
  if (q.alt || !target) {
    message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    chars.clear();
  }
  if (!target) target = GetActiveWindow();
  Window* w = window(target);
  if (!w || !acceptsInput(topLevelOf(w))) return r;
  // Repeat count 1, the scan code, the extended and context flags, and for a release
  // the previous-state and transition bits.
  uint32_t flags = q.event.scan;
  if (q.event.extended) flags |= KF_EXTENDED;
  if (q.alt) flags |= KF_ALTDOWN;
  LPARAM lParam = LPARAM((flags << 16) | (down ? 1u : 0xC0000001u));
  r.deliver = true;
  r.message.msg = inputMessage(q, target, message, q.event.key, lParam);
  r.message.chars = std::move(chars);
  r.message.modifiers = q.modifiers;
  r.message.capsLock = q.event.capsLock;
  return r;
}

// A character that came apart from its key press goes to the focus window by itself.
Route routeChar(const QueuedEvent& q) {
  Route r;
  HWND f = GetFocus();
  if (!f || !acceptsInput(topLevelOf(window(f)))) return r;
  r.deliver = true;
  r.message.msg = inputMessage(q, f, WM_CHAR, q.event.character, 1);
  return r;
}

Route route(const QueuedEvent& q) {
  switch (q.event.type) {
    case EventType::KeyDown:
    case EventType::KeyUp: return routeKey(q);
    case EventType::Char: return routeChar(q);
    default: return routeMouse(q);
  }
}

// A caption drag: the window follows the mouse, keeping the point the press took; it
// ends with the left button's release, or when the window stops taking input.
void drag(Route::Drag step, HWND top, const QueuedEvent& q) {
  UserState& s = user();
  const Point at = q.event.screen;
  if (step == Route::Drag::Start) {
    Window* w = window(top);
    if (!w || !acceptsInput(w)) return;
    s.dragging = top;
    s.dragGrip = {at.x - w->rect.left, at.y - w->rect.top};
    return;
  }
  Window* w = window(s.dragging);
  if (step == Route::Drag::End || !w || !acceptsInput(w)) s.dragging = nullptr;
  if (!w || !acceptsInput(w)) return;
  Rect r = w->rect.offset(at.x - s.dragGrip.x - w->rect.left, at.y - s.dragGrip.y - w->rect.top);
  if (r != w->rect) placeTopLevel(w, r, true, false);
}

// What taking a routed input event from the queue does besides delivering it; false when
// its window went away on the way.
bool commit(const Route& r, const QueuedEvent& q) {
  UserState& s = user();
  if (r.beep) MessageBeep(0);
  if (r.activate) BringWindowToTop(r.activate);
  if (r.drag != Route::Drag::None) {
    drag(r.drag, r.message.msg.hwnd, q);
    return false;
  }
  const MSG& m = r.message.msg;
  if (!r.deliver || !window(m.hwnd)) return false;
  if (m.message == WM_LBUTTONDOWN) {
    s.lastClickWindow = m.hwnd;
    s.lastClickTime = q.time;
    s.lastClickPoint = q.event.screen;
  } else if (m.message == WM_LBUTTONDBLCLK) {
    s.lastClickWindow = nullptr;
  }
  s.inputModifiers = r.message.modifiers;
  if (m.message == WM_KEYDOWN) {
    s.lastKeyDown = r.message;
    s.lastKeyDownValid = true;
  }
  return true;
}

}  // namespace

void applyLeadingDesktopEvents() {
  auto& events = user().events;
  while (!events.empty() && !isInput(events.front().event.type)) {
    // Off the queue first: what it sends may look at the queue again.
    InputEvent e = events.front().event;
    events.pop_front();
    applyDesktopEvent(e);
  }
}

InputTaken takeInput(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  UserState& s = user();
  if (s.events.empty()) return InputTaken::None;
  // Input is taken in arrival order: one for a window the caller did not ask for holds
  // back the input behind it.
  Route r = route(s.events.front());
  if (r.deliver && !messageMatches(r.message.msg, filter, first, last)) return InputTaken::None;
  if (r.deliver && !remove) {
    *out = r.message.msg;
    return InputTaken::Message;
  }
  // Off the queue before anything is sent: activation may look at the queue again.
  QueuedEvent q = std::move(s.events.front());
  s.events.pop_front();
  if (commit(r, q)) {
    *out = r.message.msg;
    return InputTaken::Message;
  }
  return InputTaken::Dropped;
}

void queueEvents(const std::vector<InputEvent>& events) {
  UserState& s = user();
  for (InputEvent e : events) {
    switch (e.type) {
      case EventType::MouseDown:
      case EventType::MouseUp:
        if (e.button != MouseButton::Middle) {
          uint16_t bit = e.button == MouseButton::Left ? MK_LBUTTON : MK_RBUTTON;
          s.buttons = e.type == EventType::MouseDown ? uint16_t(s.buttons | bit)
                                                     : uint16_t(s.buttons & ~bit);
        }
        [[fallthrough]];
      case EventType::MouseMove: s.cursor = e.screen; break;
      case EventType::KeyDown:
        if (e.key == VK_SHIFT) s.heldModifiers |= MK_SHIFT;
        if (e.key == VK_CONTROL) s.heldModifiers |= MK_CONTROL;
        if (e.key == VK_MENU) s.altHeld = true;
        // A backend that does not know the key's scan code leaves it to the US keyboard's.
        if (!e.scan) e.scan = scanCodeFor(e.key).code;
        break;
      case EventType::KeyUp:
        if (e.key == VK_SHIFT) s.heldModifiers &= uint16_t(~MK_SHIFT);
        if (e.key == VK_CONTROL) s.heldModifiers &= uint16_t(~MK_CONTROL);
        if (!e.scan) e.scan = scanCodeFor(e.key).code;
        break;
      case EventType::Char:
        // Text right behind a key press that still waits is what that key typed.
        if (!s.events.empty() && s.events.back().event.type == EventType::KeyDown) {
          s.events.back().chars.push_back(char(e.character));
          continue;
        }
        break;
      default: break;
    }
    QueuedEvent q;
    q.event = e;
    q.buttons = s.buttons;
    // Shift and Ctrl as the event found them: reported with it, or held as keys.
    q.modifiers = uint16_t((e.modifiers | s.heldModifiers) & (MK_SHIFT | MK_CONTROL));
    // The Alt key's own release is still a system key; what follows it is not.
    q.alt = s.altHeld || e.key == VK_MENU;
    if (e.type == EventType::KeyUp && e.key == VK_MENU) s.altHeld = false;
    q.cursor = s.cursor;
    q.time = GetTickCount();
    s.events.push_back(std::move(q));
  }
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return TRUE;
    case WM_KEYDOWN: break;
    default: return FALSE;
  }
  UserState& s = user();
  std::string chars;
  KeyModifiers keys;
  if (s.lastKeyDownValid && sameMessage(s.lastKeyDown.msg, *msg)) {
    chars = std::move(s.lastKeyDown.chars);
    keys.shift = (s.lastKeyDown.modifiers & MK_SHIFT) != 0;
    keys.control = (s.lastKeyDown.modifiers & MK_CONTROL) != 0;
    keys.capsLock = s.lastKeyDown.capsLock;
    s.lastKeyDownValid = false;
  } else {
    // A key press the program made itself: the keys as the latest input left them.
    keys.shift = (s.inputModifiers & MK_SHIFT) != 0;
    keys.control = (s.inputModifiers & MK_CONTROL) != 0;
  }
  // What the desktop said the key typed, else the keyboard rule's character.
  if (chars.empty()) {
    if (std::optional<uint8_t> c = characterForKey(uint16_t(msg->wParam), keys)) chars = char(*c);
  }
  for (char c : chars) PostMessage(msg->hwnd, WM_CHAR, WPARAM(uint8_t(c)), msg->lParam);
  return TRUE;
}
