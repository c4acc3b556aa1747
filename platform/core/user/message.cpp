// The message queue: posting and sending, and retrieval in the platform's order (posted,
// quit, input, paint, timer); input.cpp routes the input, timer.cpp keeps the timers.
#include <array>

#include "user/user.h"

namespace tavrin::platform {

namespace {

// Pointer tokens: a ring, so a token stays good for the next kTokenSlots − 1 made.
constexpr uint32_t kTokenSlots = 1024;
struct TokenSlot {
  int32_t token = 0;
  const void* pointer = nullptr;
};
std::array<TokenSlot, kTokenSlots> tokens;
uint32_t nextTokenSerial = 1;

void pumpBackend() {
  Backend* b = currentBackend();
  if (!b) return;
  std::vector<InputEvent> events;
  b->pollEvents(events);
  queueEvents(events);
}

// The next message in the platform's order, generated where it is a paint or a timer.
bool peek(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool allowQuit) {
  UserState& s = user();
  pumpBackend();
  for (;;) {
    applyLeadingDesktopEvents();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (!messageMatches(it->msg, filter, first, last)) continue;
      *out = it->msg;
      if (remove) s.posted.erase(it);
      return true;
    }
    if (allowQuit && s.quitPending && messageInRange(WM_QUIT, first, last)) {
      *out = makeMessage(nullptr, WM_QUIT, WPARAM(s.quitCode), 0);
      if (remove) s.quitPending = false;
      return true;
    }
    InputTaken taken = takeInput(out, filter, first, last, remove);
    if (taken == InputTaken::Message) return true;
    if (taken == InputTaken::None) break;
    // Input that goes nowhere is gone, even from a peek that removes nothing; what lies
    // behind it may be a desktop event or a message posted on the way: look again.
  }
  if (messageInRange(WM_PAINT, first, last)) {
    if (Window* w = nextWindowToPaint(filter)) {
      *out = makeMessage(handleOf(w), WM_PAINT, 0, 0);
      return true;
    }
  }
  return messageInRange(WM_TIMER, first, last) && takeDueTimer(out, filter, remove);
}

}  // namespace

bool messageInRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool messageMatches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter && !isDescendantOrSelf(m.hwnd, filter)) return false;
  return messageInRange(m.message, first, last);
}

MSG makeMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = h;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = {int16_t(user().cursor.x), int16_t(user().cursor.y)};
  return m;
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
  if (nextTokenSerial >= uint32_t(kPointerTokenTag)) nextTokenSerial = 1;
  int32_t token = kPointerTokenTag | int32_t(serial);
  tokens[serial % kTokenSlots] = {token, pointer};
  return token;
}

LPVOID LParamToPointer(LPARAM token) {
  if ((uint32_t(token) & 0xC0000000u) != uint32_t(kPointerTokenTag)) return nullptr;
  const TokenSlot& slot = tokens[(uint32_t(token) & ~uint32_t(kPointerTokenTag)) % kTokenSlots];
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
    b->waitEvents(messageInRange(WM_TIMER, first, last) ? nextTimerDue(filter) : std::nullopt,
                  events);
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

LONG DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (runTimerProc(*msg)) return 0;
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
