// The test driver: one headless backend per session, the program's windows found and
// driven through the layer's inspection API.
#include <strings.h>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "tavrin/headless.h"

namespace tavrin::headless {

namespace {

using platform::Rect;

// Owned here and only lent to the layer, so stop() must withdraw the pointer before destroying the
// backend.
std::unique_ptr<HeadlessBackend> current;
int raises = 0;

// Compares ticks across the wrap of the 32-bit clock: for a = 0xFFFFFFF0 and b = 0x10 the
// difference is -32, so a comes first. Holds while the two lie less than 2^31 ms apart.
bool before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// The program's own timers keep an ended script going; the layer's caret blink does not.
bool programTimersSet() {
  auto all = testing::timers();
  return std::any_of(all.begin(), all.end(), [](const testing::TimerInfo& t) { return !t.layers; });
}

// A handle the layer cannot describe gives a default WindowInfo, so callers test its fields
// instead of an optional.
testing::WindowInfo info(HWND h) {
  auto i = testing::describe(h);
  return i ? *i : testing::WindowInfo{};
}

}  // namespace

void start(const VirtualDesktop& options) {
  // The earlier session is torn down first, while its own backend is still installed.
  if (current) stop();
  current = std::make_unique<HeadlessBackend>(options);
  current->setKeepsTimeAfterScript(programTimersSet);
  // Reset here and not in stop(), so the count can still be read after a session has ended.
  raises = 0;
  platform::installBackend(current.get());
  platform::setModuleFileName(options.moduleFileName);
  if (options.anotherInstanceRunning)
    platform::setOtherInstance([] { ++raises; });
  else
    platform::setOtherInstance({});
  testing::resetLayer();
}

void stop() {
  if (!current) return;
  // The layer is reset while the backend still exists, and the backend is destroyed last, once
  // nothing installed points to it.
  testing::resetLayer();
  platform::installBackend(nullptr);
  platform::setOtherInstance({});
  platform::setModuleFileName({});
  current.reset();
}

HeadlessBackend& backend() {
  if (!current) throw std::logic_error("tavrin::headless: start() has not been called");
  return *current;
}

uint32_t now() { return backend().tickCount(); }

void at(uint32_t tick, std::function<void()> step) { backend().at(tick, std::move(step)); }

// Counts from the last step's time, not from now: at(1000), after(50), after(50) give steps at
// 1000, 1050 and 1100.
void after(uint32_t ms, std::function<void()> step) {
  HeadlessBackend& b = backend();
  b.at(b.lastStepTime() + ms, std::move(step));
}

void then(std::function<void()> step) { after(0, std::move(step)); }

void runUntilIdle() {
  // Called for its exception when no session is running.
  backend();
  // A program that keeps itself busy for ever is a fault to report, not to wait out.
  constexpr int kLimit = 1'000'000;
  int n = 0;
  while (testing::dispatchOne())
    if (++n == kLimit)
      throw std::runtime_error("tavrin::headless::runUntilIdle: the program never became idle");
  testing::presentAll();
}

void advance(uint32_t ms) {
  HeadlessBackend& b = backend();
  // Fixed before anything is dispatched, so clock time used up by the handlers counts towards ms.
  uint32_t target = b.tickCount() + ms;
  runUntilIdle();
  for (;;) {
    std::optional<uint32_t> timer = testing::nextTimerDue();
    // An overdue timer counts as due now, so the clock is never asked to jump back to it: at tick
    // 500, one due at 480 becomes 500.
    if (timer && before(*timer, b.tickCount())) timer = b.tickCount();
    std::optional<uint32_t> step = b.nextStepTime();
    // A step after the target is ignored for this pass but stays in the script; one exactly at the
    // target still runs.
    if (step && before(target, *step)) step.reset();
    // A timer due at a step's tick comes first.
    if (step && (!timer || before(*step, *timer))) {
      b.runNextStep();
    } else {
      // With timer and step both at 50, this branch takes the timer first and the next pass can
      // take the step.
      if (!timer || before(target, *timer)) break;
      b.jumpTo(*timer);
    }
    runUntilIdle();
  }
  // Covers the stretch left after the last timer or step.
  b.jumpTo(target);
  runUntilIdle();
}

void mouseMove(int x, int y) { backend().mouseMove(x, y); }
void mouseDown(int x, int y) { backend().mouseDown(x, y); }
void mouseUp(int x, int y) { backend().mouseUp(x, y); }
void click(int x, int y) { backend().click(x, y); }
void keyDown(uint16_t vk, uint16_t modifiers) { backend().keyDown(vk, modifiers); }
void keyUp(uint16_t vk, uint16_t modifiers) { backend().keyUp(vk, modifiers); }
void pressKey(uint16_t vk, uint16_t modifiers) { backend().pressKey(vk, modifiers); }
void typeText(const std::string& windows1252) { backend().typeText(windows1252); }

void clickWindow(HWND h) {
  HeadlessBackend& b = backend();
  const platform::Size screen = b.screenSize();
  // Cut to the screen so that the click lands on it: a window visible from x = 600 to 700 on a 640
  // wide screen is clicked at 620.
  Rect r = info(h).visible.intersect({0, 0, screen.width, screen.height});
  if (r.empty())
    throw std::runtime_error(
        "tavrin::headless::clickWindow: the window does not show on the screen");
  b.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void dragCaption(HWND h, int dx, int dy) {
  HeadlessBackend& b = backend();
  const Rect caption = info(h).caption;
  if (caption.empty())
    throw std::runtime_error(
        "tavrin::headless::dragCaption: not a top-level window with a caption");
  // The middle of the window's width, the middle of the caption bar's height.
  const RECT r = screenRect(h);
  int x = (r.left + r.right) / 2, y = (caption.top + caption.bottom) / 2;
  b.mouseDown(x, y);
  b.mouseMove(x + dx, y + dy);
  b.mouseUp(x + dx, y + dy);
}

void expose(HWND h) { backend().expose(info(h).surface); }
void requestClose(HWND h) { backend().requestClose(info(h).surface); }
void requestRaise() { backend().requestRaise(); }

HWND findWindow(const char* className, const char* text) {
  // Makes a search without a session throw instead of returning null.
  backend();
  for (HWND h : testing::windows()) {
    testing::WindowInfo i = info(h);
    // A null class name matches any class; the text below must match exactly, case included.
    if (className && strcasecmp(i.className.c_str(), className) != 0) continue;
    if (text && i.text != text) continue;
    return h;
  }
  return nullptr;
}

RECT screenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

bool timerActive(HWND window, UINT id) {
  for (const testing::TimerInfo& t : testing::timers())
    if (t.window == window && t.id == id && !t.layers) return true;
  return false;
}

std::string desktopTitle(HWND h) {
  testing::WindowInfo i = info(h);
  return i.parent || !i.surface ? std::string() : backend().title(i.surface);
}

int beepCount() { return backend().beepCount(); }
int raiseRequestsSent() { return raises; }
std::string clipboard() { return backend().clipboardText(); }
void setClipboard(const std::string& windows1252) { backend().setClipboardText(windows1252); }
bool inputGrabbed() { return backend().inputGrabbed(); }
int surfaceCount() { return backend().surfaceCount(); }

void onPresent(std::function<void(const RECT& screenArea)> hook) {
  // Wrapping an empty function in the lambda below would make a hook that throws
  // std::bad_function_call when called, so it is passed on as empty.
  if (!hook) {
    backend().onPresent({});
    return;
  }
  backend().onPresent([hook = std::move(hook)](const Rect& area) { hook(area.toRECT()); });
}

testing::Image snapshotScreen() { return backend().composeScreen(); }

testing::Image snapshotWindow(HWND h) {
  HeadlessBackend& b = backend();
  // An unknown window gives an empty image, without composing any area.
  if (!testing::describe(h)) return {};
  return b.compose(Rect::from(screenRect(h)));
}

}  // namespace tavrin::headless
