// The message queue: posting and sending, retrieval in the platform's order (posted,
// quit, input, paint, timer), keyboard translation, timers and input routing.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "user/user.h"

namespace tavrin::platform {

namespace {

Backend* backend() { return currentBackend(); }

uint32_t now() { return backend() ? backend()->tickCount() : GetTickCount(); }

// Pointer tokens: a ring, so a token stays good for the next kTokenSlots − 1 made.
constexpr uint32_t kTokenSlots = 1024;
constexpr int32_t kTokenTag = 0x40000000;  // never set in a handle or a small integer
struct TokenSlot {
  int32_t token = 0;
  const void* pointer = nullptr;
};
std::array<TokenSlot, kTokenSlots> tokens;
uint32_t nextTokenSerial = 1;

bool inRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter && !isDescendantOrSelf(m.hwnd, filter)) return false;
  return inRange(m.message, first, last);
}

bool timerMatches(const Timer& t, HWND filter) {
  return !filter || isDescendantOrSelf(t.window, filter);
}

bool sameMessage(const MSG& a, const MSG& b) {
  return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
         a.lParam == b.lParam && a.time == b.time;
}

MSG makeMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = h;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = now();
  m.pt = {int16_t(user().cursor.x), int16_t(user().cursor.y)};
  return m;
}

void pumpBackend() {
  Backend* b = backend();
  if (!b) return;
  std::vector<InputEvent> events;
  b->pollEvents(events);
  queueEvents(events);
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

// Applies the desktop events at the front of the queue, up to the first input event.
void applyLeadingDesktopEvents() {
  auto& events = user().events;
  while (!events.empty() && !isInput(events.front().event.type)) {
    // Off the queue first: what it sends may look at the queue again.
    InputEvent e = events.front().event;
    events.pop_front();
    applyDesktopEvent(e);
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
  LPARAM lParam = down ? 1 : LPARAM(0xC0000001u);  // repeat count; key-up transition bits
  if (q.alt) lParam |= LPARAM(uint32_t(KF_ALTDOWN) << 16);
  r.deliver = true;
  r.message.msg = inputMessage(q, target, message, q.event.key, lParam);
  r.message.chars = std::move(chars);
  r.message.modifiers = q.modifiers;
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

// The next message in the platform's order, generated where it is a paint or a timer.
bool peek(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool allowQuit) {
  UserState& s = user();
  pumpBackend();
  for (;;) {
    applyLeadingDesktopEvents();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (!matches(it->msg, filter, first, last)) continue;
      *out = it->msg;
      if (remove) s.posted.erase(it);
      return true;
    }
    if (allowQuit && s.quitPending && inRange(WM_QUIT, first, last)) {
      *out = makeMessage(nullptr, WM_QUIT, WPARAM(s.quitCode), 0);
      if (remove) s.quitPending = false;
      return true;
    }
    if (s.events.empty()) break;
    // Input is taken in arrival order: one for a window the caller did not ask for holds
    // back the input behind it.
    Route r = route(s.events.front());
    if (r.deliver && !matches(r.message.msg, filter, first, last)) break;
    if (r.deliver && !remove) {
      *out = r.message.msg;
      return true;
    }
    // Off the queue before anything is sent: activation may look at the queue again.
    QueuedEvent q = std::move(s.events.front());
    s.events.pop_front();
    if (commit(r, q)) {
      *out = r.message.msg;
      return true;
    }
    // Input that goes nowhere is gone, even from a peek that removes nothing; what lies
    // behind it may be a desktop event or a message posted on the way: look again.
  }
  if (inRange(WM_PAINT, first, last)) {
    if (Window* w = nextWindowToPaint(filter)) {
      *out = makeMessage(handleOf(w), WM_PAINT, 0, 0);
      return true;
    }
  }
  if (inRange(WM_TIMER, first, last)) {
    uint32_t t = now();
    Timer* due = nullptr;
    for (Timer& timer : s.timers) {
      if (!timerMatches(timer, filter) || int32_t(t - timer.due) < 0) continue;
      if (!due || int32_t(timer.due - due->due) < 0) due = &timer;
    }
    if (due) {
      *out = makeMessage(due->window, WM_TIMER, WPARAM(due->id), due->token);
      if (remove) due->due = t + due->elapse;
      return true;
    }
  }
  return false;
}

}  // namespace

void queueEvents(const std::vector<InputEvent>& events) {
  UserState& s = user();
  for (const InputEvent& e : events) {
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
        break;
      case EventType::KeyUp:
        if (e.key == VK_SHIFT) s.heldModifiers &= uint16_t(~MK_SHIFT);
        if (e.key == VK_CONTROL) s.heldModifiers &= uint16_t(~MK_CONTROL);
        break;
      case EventType::Char:
        // The text a key typed stays with its key press while that still waits.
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
    q.time = now();
    s.events.push_back(std::move(q));
  }
}

LRESULT sendMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w || !w->proc) return 0;
  return w->proc(handleOf(w), message, wParam, lParam);
}

void purgeMessagesFor(HWND h) {
  UserState& s = user();
  auto forWindow = [h](const QueuedMessage& q) { return q.msg.hwnd == h; };
  std::erase_if(s.posted, forWindow);
  if (s.lastKeyDown.msg.hwnd == h) s.lastKeyDownValid = false;
}

void killTimersFor(HWND h) {
  std::erase_if(user().timers, [h](const Timer& t) { return t.window == h; });
}

std::optional<uint32_t> nextTimerDue(HWND filter) {
  std::optional<uint32_t> best;
  uint32_t t = now();
  for (const Timer& timer : user().timers) {
    if (!timerMatches(timer, filter)) continue;
    if (!best || int32_t((timer.due - t) - (*best - t)) < 0) best = timer.due;
  }
  return best;
}

bool dispatchOnePending() {
  MSG m;
  if (!peek(&m, nullptr, 0, 0, true, false)) return false;
  TranslateMessage(&m);
  DispatchMessage(&m);
  return true;
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

LPARAM PointerToLParam(const void* pointer) {
  if (!pointer) return 0;
  uint32_t serial = nextTokenSerial++;
  if (nextTokenSerial >= uint32_t(kTokenTag)) nextTokenSerial = 1;
  int32_t token = kTokenTag | int32_t(serial);
  tokens[serial % kTokenSlots] = {token, pointer};
  return token;
}

LPVOID LParamToPointer(LPARAM token) {
  if ((uint32_t(token) & 0xC0000000u) != uint32_t(kTokenTag)) return nullptr;
  const TokenSlot& slot = tokens[(uint32_t(token) & ~uint32_t(kTokenTag)) % kTokenSlots];
  return slot.token == token ? const_cast<void*>(slot.pointer) : nullptr;
}

BOOL GetMessage(MSG* msg, HWND filter, UINT first, UINT last) {
  MSG local;
  if (!msg) msg = &local;
  if (filter && !window(filter)) {
    *msg = MSG{};
    return -1;
  }
  for (;;) {
    if (peek(msg, filter, first, last, true, true)) return msg->message != WM_QUIT;
    Backend* b = currentBackend();
    if (!b) {
      // Nothing can ever arrive: end the loop rather than wait forever.
      *msg = makeMessage(nullptr, WM_QUIT, 0, 0);
      return FALSE;
    }
    presentAll();
    std::vector<InputEvent> events;
    // Only a timer the caller would be given wakes it.
    b->waitEvents(inRange(WM_TIMER, first, last) ? nextTimerDue(filter) : std::nullopt, events);
    queueEvents(events);
    if (filter && !window(filter)) {
      *msg = MSG{};
      return -1;
    }
  }
}

BOOL PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  MSG local;
  if (!msg) msg = &local;
  if (filter && !window(filter)) return FALSE;
  return peek(msg, filter, first, last, (remove & PM_REMOVE) != 0, true);
}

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
  if (s.lastKeyDownValid && sameMessage(s.lastKeyDown.msg, *msg)) {
    chars = std::move(s.lastKeyDown.chars);
    s.lastKeyDownValid = false;
  }
  if (chars.empty()) {
    // Keys whose characters a desktop does not report as typed text.
    switch (msg->wParam) {
      case VK_BACK: chars = "\x08"; break;
      case VK_RETURN: chars = "\x0D"; break;
      case VK_ESCAPE: chars = "\x1B"; break;
      case VK_TAB: chars = "\x09"; break;
      default: break;
    }
  }
  for (char c : chars) PostMessage(msg->hwnd, WM_CHAR, WPARAM(uint8_t(c)), msg->lParam);
  return TRUE;
}

LONG DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    for (const Timer& t : user().timers) {
      if (t.token != msg->lParam || t.window != msg->hwnd) continue;
      if (!t.proc) break;
      TIMERPROC proc = t.proc;
      UINT id = t.id;
      proc(msg->hwnd, WM_TIMER, id, GetTickCount());
      return 0;
    }
  }
  Window* w = window(msg->hwnd);
  if (!w) return 0;
  if (msg->message != WM_PAINT) return sendMessage(w, msg->message, msg->wParam, msg->lParam);
  uint32_t paintsBefore = w->beginPaints;
  LRESULT result = sendMessage(w, WM_PAINT, msg->wParam, msg->lParam);
  // A window procedure that neither painted nor validated would be sent WM_PAINT forever.
  if ((w = window(msg->hwnd)) && w->beginPaints == paintsBefore) {
    w->update = {};
    w->erasePending = false;
  }
  return result;
}

LRESULT SendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return sendMessage(window(h), message, wParam, lParam);
}

BOOL PostMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (h && !window(h)) return FALSE;
  QueuedMessage q;
  q.msg = makeMessage(h, message, wParam, lParam);
  user().posted.push_back(std::move(q));
  return TRUE;
}

void PostQuitMessage(int16_t exitCode) {
  user().quitPending = true;
  user().quitCode = exitCode;
}

UINT SetTimer(HWND h, UINT id, UINT elapse, TIMERPROC proc) {
  UserState& s = user();
  if (h) {
    Window* w = window(h);
    if (!w || w->destroying) return 0;
  } else {
    // A timer without a window gets an identifier of its own.
    do {
      id = s.nextThreadTimerId++;
      if (s.nextThreadTimerId == 0) s.nextThreadTimerId = 1;
    } while (std::any_of(s.timers.begin(), s.timers.end(),
                         [id](const Timer& t) { return !t.window && t.id == id; }));
  }
  elapse = std::max<UINT>(elapse, 1);
  Timer* timer = nullptr;
  for (Timer& t : s.timers)
    if (t.window == h && t.id == id) timer = &t;
  if (!timer) {
    s.timers.emplace_back();
    timer = &s.timers.back();
    timer->window = h;
    timer->id = id;
  }
  timer->elapse = elapse;
  timer->proc = proc;
  timer->due = now() + elapse;
  timer->token = s.nextTimerToken++;
  if (s.nextTimerToken >= kTokenTag) s.nextTimerToken = 1;
  // Success is non-zero, even for identifier 0.
  return id ? id : 1;
}

BOOL KillTimer(HWND h, UINT id) {
  auto& timers = user().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.window == h && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}
