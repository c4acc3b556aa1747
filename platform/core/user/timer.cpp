// Timers: SetTimer and KillTimer, the WM_TIMER a due timer gives when nothing else waits
// (at most one pending per timer), and the callbacks DispatchMessage runs for them.
#include <algorithm>

#include "user/user.h"

namespace tavrin::platform {

namespace {

bool timerMatches(const Timer& t, HWND filter) {
  return !filter || isDescendantOrSelf(t.window, filter);
}

}  // namespace

void killTimersFor(HWND h) {
  std::erase_if(user().timers, [h](const Timer& t) { return t.window == h; });
}

std::optional<uint32_t> nextTimerDue(HWND filter) {
  std::optional<uint32_t> best;
  uint32_t t = GetTickCount();
  for (const Timer& timer : user().timers) {
    if (!timerMatches(timer, filter)) continue;
    if (!best || int32_t((timer.due - t) - (*best - t)) < 0) best = timer.due;
  }
  return best;
}

bool takeDueTimer(MSG* out, HWND filter, bool remove) {
  uint32_t t = GetTickCount();
  Timer* due = nullptr;
  for (Timer& timer : user().timers) {
    if (!timerMatches(timer, filter) || int32_t(t - timer.due) < 0) continue;
    if (!due || int32_t(timer.due - due->due) < 0) due = &timer;
  }
  if (!due) return false;
  *out = makeMessage(due->window, WM_TIMER, WPARAM(due->id), due->token);
  if (remove) due->due = t + due->elapse;
  return true;
}

bool runTimerProc(const MSG& msg) {
  if (msg.message != WM_TIMER || msg.lParam == 0) return false;
  for (const Timer& t : user().timers) {
    if (t.token != msg.lParam || t.window != msg.hwnd) continue;
    if (!t.proc) return false;
    TIMERPROC proc = t.proc;
    UINT id = t.id;
    proc(msg.hwnd, WM_TIMER, id, GetTickCount());
    return true;
  }
  return false;
}

}  // namespace tavrin::platform

using namespace tavrin::platform;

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
  timer->due = GetTickCount() + elapse;
  timer->token = s.nextTimerToken++;
  // Timer tokens stay clear of the pointer tokens PointerToLParam makes.
  if (s.nextTimerToken >= kPointerTokenTag) s.nextTimerToken = 1;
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
